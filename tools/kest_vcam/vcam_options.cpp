#include "tools/kest_vcam/vcam_options.h"

#include <windows.h>

#include <cwchar>

#include "tools/command_line/usage_error.h"
#include "tools/kest_vcam/narrow_text.h"

namespace velmora::kest::vcam {
namespace {

using tools::GivenTwice;
using tools::MissingValue;
using tools::UnknownArgument;

bool IsAcceptableName(const std::wstring& name) {
    if (name.empty() || name.size() > kMaxFriendlyNameLength)
        return false;
    for (wchar_t c : name) {
        if (c < L' ' || c == 0x7F)
            return false;
    }
    return true;
}

bool IsHelp(const wchar_t* argument) {
    return std::wcscmp(argument, L"--help") == 0 || std::wcscmp(argument, L"-h") == 0;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, const wchar_t* const* argv, std::string& error) {
    Options options;
    for (int i = 0; i < argc; ++i) {
        if (IsHelp(argv[i])) {
            options.command = Command::Help;
            return options;
        }
    }
    if (argc < 1) {
        error = "a command is needed: add, remove or status";
        return std::nullopt;
    }
    const std::wstring command = argv[0];
    if (command == L"placeholder") {
        options.command = Command::Placeholder;
        if (!ParsePlaceholderOptions(argc - 1, argv + 1, options.placeholder, error))
            return std::nullopt;
        return options;
    }
    if (command == L"remove" || command == L"status" || command == L"--version") {
        if (argc != 1) {
            error =
                Narrow(argv[0]) + " takes no options or arguments, not '" + Narrow(argv[1]) + "'";
            return std::nullopt;
        }
        options.command = command == L"remove"   ? Command::Remove
                          : command == L"status" ? Command::Status
                                                 : Command::Version;
        return options;
    }
    if (command != L"add") {
        error = command.rfind(L"-", 0) == 0 ? UnknownArgument(Narrow(argv[0]))
                                            : "unknown command '" + Narrow(argv[0]) + "'";
        return std::nullopt;
    }
    options.command = Command::Add;
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = Narrow(argv[i]);
        if (argument == "--all-users") {
            if (options.allUsers) {
                error = GivenTwice(argument);
                return std::nullopt;
            }
            options.allUsers = true;
        } else if (argument == "--name") {
            if (named) {
                error = GivenTwice(argument);
                return std::nullopt;
            }
            if (i + 1 >= argc) {
                error = MissingValue(argument);
                return std::nullopt;
            }
            options.friendlyName = argv[++i];
            if (!IsAcceptableName(options.friendlyName)) {
                error = "--name needs 1 to 64 characters and no control character";
                return std::nullopt;
            }
            named = true;
        } else {
            error = UnknownArgument(argument);
            return std::nullopt;
        }
    }
    return options;
}

const char* VcamHelp() {
    return "usage: kest-vcam add [--all-users] [--name TEXT] | remove | status | --version\n"
           "       kest-vcam placeholder [--camera N] IMAGE | --default\n"
           "       kest-vcam --help\n"
           "Makes Kest Camera appear as a virtual camera (Windows 11, build 22000 or later),\n"
           "removes it again, or says where things stand.\n"
           "  add              add the virtual camera for this user; the camera class must be\n"
           "                   registered for the machine at a KestCamera.dll outside any user\n"
           "                   profile (regsvr32 as administrator), which add checks first\n"
           "    --all-users    for every user of the machine (as administrator)\n"
           "    --name TEXT    the name apps show, 1 to 64 characters (default \"Kest Camera\");\n"
           "                   Windows adds \" Windows Virtual Camera\" to it\n"
           "  remove           remove the camera that add made, whatever its name and users\n"
           "  status           the class registration, its check, the system's support and\n"
           "                   the camera add made\n"
           "  placeholder IMAGE  show IMAGE (PNG or JPEG, any size, fitted with black bars)\n"
           "                   while no producer feeds the camera; as administrator\n"
           "    --camera N     for camera N, 1 to 8 (default 1)\n"
           "    --default      back to the drawn placeholder\n"
           "  --version        print the version and exit\n"
           "  --help           print this help and exit\n"
           "Exit codes: 0 done, 1 a system call failed (named with its result), 2 usage, 3 no\n"
           "virtual-camera support, 4 refused by the checks of the class registration, 5 the\n"
           "image cannot be read or is no PNG or JPEG picture, 6 the placeholder folder is\n"
           "refused (others may write to it, or it is no plain folder).\n";
}

}  // namespace velmora::kest::vcam
