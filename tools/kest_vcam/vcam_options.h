// The command line of kest-vcam:
//   kest-vcam add [--camera N] [--name TEXT] [--all-users] | remove [--camera N | --all]
//           | status | --version | --help
//   kest-vcam placeholder [--camera N] IMAGE | --default
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/kest_vcam/placeholder_options.h"

namespace velmora::kest::vcam {

enum class Command { Add, Remove, Status, Version, Help, Placeholder };

// The system appends " Windows Virtual Camera" to the name it shows.
inline constexpr std::size_t kMaxFriendlyNameLength = 64;

struct Options {
    Command command = Command::Status;
    std::uint32_t camera = 1;
    // remove --all: every camera add recorded, whatever its number.
    bool allCameras = false;
    bool allUsers = false;
    // The camera's default name ("Kest Camera", "Kest Camera 2" ...) unless --name gave one.
    std::wstring friendlyName;
    PlaceholderOptions placeholder;
};

// Nothing, with `error` naming the argument that is wrong, when the arguments (without the
// program's name) are no command line of kest-vcam. A name must have 1 to 64 characters and
// no control character. --help anywhere asks for the help alone.
std::optional<Options> ParseOptions(int argc, const wchar_t* const* argv, std::string& error);

const char* VcamHelp();

}  // namespace velmora::kest::vcam
