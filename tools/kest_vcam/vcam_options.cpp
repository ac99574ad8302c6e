/*
 * Turns the command line into options, or into one error text for the first thing found wrong.
 * Help is looked for before anything else, then the first argument picks the command. The
 * placeholder command hands its arguments to its own parser, status and version accept none, and
 * add and remove share one loop in which some options belong to only one of them. Conflicts and
 * defaults that depend on several arguments are settled after the loop.
 */
#include "tools/kest_vcam/vcam_options.h"

#include <windows.h>

#include <cwchar>

#include "server/camera_identity.h"
#include "tools/command_line/camera_number.h"
#include "tools/command_line/usage_error.h"
#include "tools/kest_vcam/narrow_text.h"

namespace velmora::kest::vcam {
namespace {

using tools::BadValue;
using tools::GivenTwice;
using tools::MissingValue;
using tools::UnknownArgument;

// The length counts UTF-16 units, so a character outside the basic plane counts as two. Exactly 64
// units pass and 65 do not.
bool IsAcceptableName(const std::wstring& name) {
    if (name.empty() || name.size() > kMaxFriendlyNameLength)
        return false;
    for (wchar_t c : name) {
        // Refuses the codes below the space and 0x7F; the space itself passes.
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
        // Looks at every position, option values included: add --camera 99 --help gives the help
        // and no error, and add --name -h gives it too.
        if (IsHelp(argv[i])) {
            options.command = Command::Help;
            return options;
        }
    }
    if (argc < 1) {
        error = "a command is needed: add, remove, status or placeholder";
        return std::nullopt;
    }
    // Safe to read only after the check for an empty command line above.
    const std::wstring command = argv[0];
    if (command == L"placeholder") {
        options.command = Command::Placeholder;
        // Skips the command word. The number given to --camera here lands in
        // options.placeholder.camera, and options.camera keeps its default.
        if (!ParsePlaceholderOptions(argc - 1, argv + 1, options.placeholder, error))
            return std::nullopt;
        return options;
    }
    if (command == L"status" || command == L"--version") {
        // At least one argument is known to exist by now, so a count other than 1 means that
        // argv[1] can be quoted in the message.
        if (argc != 1) {
            error =
                Narrow(argv[0]) + " takes no options or arguments, not '" + Narrow(argv[1]) + "'";
            return std::nullopt;
        }
        options.command = command == L"status" ? Command::Status : Command::Version;
        return options;
    }
    if (command != L"add" && command != L"remove") {
        // A leading dash means an option stands where the command belongs, so it gets the message
        // for unknown arguments.
        error = command.rfind(L"-", 0) == 0 ? UnknownArgument(Narrow(argv[0]))
                                            : "unknown command '" + Narrow(argv[0]) + "'";
        return std::nullopt;
    }
    const bool adding = command == L"add";
    options.command = adding ? Command::Add : Command::Remove;
    // These record that an option was given, which the values cannot show: --camera 1 leaves the
    // same number as no --camera, yet it must still conflict with --all and count as a repeat.
    bool named = false;
    bool numbered = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = Narrow(argv[i]);
        if (argument == "--camera") {
            if (numbered) {
                error = GivenTwice(argument);
                return std::nullopt;
            }
            if (i + 1 >= argc) {
                error = MissingValue(argument);
                return std::nullopt;
            }
            // Steps over the value too, so the loop does not read it as an argument of its own.
            const std::string value = Narrow(argv[++i]);
            if (!tools::ParseCameraNumber(value, options.camera)) {
                error = BadValue(argument, tools::kCameraNumberWanted, value);
                return std::nullopt;
            }
            numbered = true;
        } else if (!adding && argument == "--all") {
            // Reached for remove only. Under add, --all falls through to the unknown argument
            // branch, as --name and --all-users do under remove.
            if (options.allCameras) {
                error = GivenTwice(argument);
                return std::nullopt;
            }
            options.allCameras = true;
        } else if (adding && argument == "--all-users") {
            if (options.allUsers) {
                error = GivenTwice(argument);
                return std::nullopt;
            }
            options.allUsers = true;
        } else if (adding && argument == "--name") {
            if (named) {
                error = GivenTwice(argument);
                return std::nullopt;
            }
            if (i + 1 >= argc) {
                error = MissingValue(argument);
                return std::nullopt;
            }
            // Takes the next argument whatever it looks like, so --name --all-users names the
            // camera "--all-users". The wide text is stored without narrowing.
            options.friendlyName = argv[++i];
            if (!IsAcceptableName(options.friendlyName)) {
                // The 64 is written out here and in the help text, so both must change together
                // with kMaxFriendlyNameLength.
                error = "--name needs 1 to 64 characters and no control character";
                return std::nullopt;
            }
            named = true;
        } else {
            error = UnknownArgument(argument);
            return std::nullopt;
        }
    }
    // Checked after the loop, so the order of the two options does not matter.
    if (numbered && options.allCameras) {
        error = "--camera and --all cannot be given together";
        return std::nullopt;
    }
    // Must wait for the end of the loop, since --camera may follow and the default name depends on
    // the number. FindCamera's result is used unchecked, which relies on ParseCameraNumber
    // accepting only numbers that FindCamera knows. For remove this always applies, as it has no
    // --name.
    if (!named)
        options.friendlyName = camera::FindCamera(options.camera)->defaultName;
    return options;
}

// Returns a string literal, so the caller frees nothing. The camera range, name length and exit
// codes are plain text here and must be kept in step with the parser and ExitCode by hand.
const char* VcamHelp() {
    return "usage: kest-vcam add [--camera N] [--name TEXT] [--all-users]\n"
           "       kest-vcam remove [--camera N | --all] | status | --version | --help\n"
           "       kest-vcam placeholder [--camera N] IMAGE | --default\n"
           "Makes a Kest camera appear as a virtual camera (Windows 11, build 22000 or later),\n"
           "removes it again, or says where things stand.\n"
           "  add              add the virtual camera for this user; the camera class must be\n"
           "                   registered for the machine at a KestCamera.dll outside any user\n"
           "                   profile (regsvr32 as administrator), which add checks first\n"
           "    --camera N     camera N, 1 to 8 (default 1), which reads its own frame channel\n"
           "    --name TEXT    the name apps show, 1 to 64 characters (default \"Kest Camera\",\n"
           "                   for camera N \"Kest Camera N\"); Windows adds \" Windows Virtual\n"
           "                   Camera\" to it\n"
           "    --all-users    for every user of the machine (as administrator)\n"
           "  remove           remove camera 1 as add made it, whatever its name and users\n"
           "    --camera N     camera N instead\n"
           "    --all          every camera add made, whatever its number (the uninstaller's)\n"
           "  status           the class registration, its check, the system's support and\n"
           "                   every camera add made, with its class's registration and check\n"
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
