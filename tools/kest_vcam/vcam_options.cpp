#include "tools/kest_vcam/vcam_options.h"

#include <cwchar>

namespace velmora::kest::vcam {
namespace {

bool IsAcceptableName(const std::wstring& name) {
    if (name.empty() || name.size() > kMaxFriendlyNameLength)
        return false;
    for (wchar_t c : name) {
        if (c < L' ' || c == 0x7F)
            return false;
    }
    return true;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, const wchar_t* const* argv) {
    if (argc < 1)
        return std::nullopt;
    Options options;
    const std::wstring command = argv[0];
    if (command == L"remove" || command == L"status" || command == L"--version") {
        if (argc != 1)
            return std::nullopt;
        options.command = command == L"remove"   ? Command::Remove
                          : command == L"status" ? Command::Status
                                                 : Command::Version;
        return options;
    }
    if (command != L"add")
        return std::nullopt;
    options.command = Command::Add;
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--all-users") == 0 && !options.allUsers) {
            options.allUsers = true;
        } else if (std::wcscmp(argv[i], L"--name") == 0 && !named && i + 1 < argc) {
            options.friendlyName = argv[++i];
            if (!IsAcceptableName(options.friendlyName))
                return std::nullopt;
            named = true;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace velmora::kest::vcam
