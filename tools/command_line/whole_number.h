// Whole numbers as the command line and the stream headers write them.
#pragma once

#include <cstdint>
#include <string_view>

namespace velmora::kest::tools {

// Digits only, no sign or spaces, at most nine of them, so that no value can overflow.
inline bool ParseWholeNumber(std::string_view text, std::uint32_t& value) {
    if (text.empty() || text.size() > 9)
        return false;
    std::uint32_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + static_cast<std::uint32_t>(c - '0');
    }
    value = result;
    return true;
}

}  // namespace velmora::kest::tools
