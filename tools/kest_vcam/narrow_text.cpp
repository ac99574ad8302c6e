/*
 * Converts wide text to the system's ANSI code page in two passes, one to measure and one to
 * write.
 */
#include "tools/kest_vcam/narrow_text.h"

#include <windows.h>

namespace velmora::kest::vcam {

std::string Narrow(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The length counts the terminator: 0 is a failure, 1 is empty text, and "abc" gives 4, cut to
    // 3 below.
    if (length <= 1)
        return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(length) - 1);
    return narrow;
}

}  // namespace velmora::kest::vcam
