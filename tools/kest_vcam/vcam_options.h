// The command line of kest-vcam:
//   kest-vcam add [--all-users] [--name TEXT] | remove | status | --version | --help
//   kest-vcam placeholder [--camera N] IMAGE | --default
#pragma once

#include <optional>
#include <string>

#include "tools/kest_vcam/placeholder_options.h"

namespace velmora::kest::vcam {

enum class Command { Add, Remove, Status, Version, Help, Placeholder };

inline constexpr wchar_t kDefaultFriendlyName[] = L"Kest Camera";
// The system appends " Windows Virtual Camera" to the name it shows.
inline constexpr std::size_t kMaxFriendlyNameLength = 64;

struct Options {
    Command command = Command::Status;
    bool allUsers = false;
    std::wstring friendlyName = kDefaultFriendlyName;
    PlaceholderOptions placeholder;
};

// Nothing, with `error` naming the argument that is wrong, when the arguments (without the
// program's name) are no command line of kest-vcam. A name must have 1 to 64 characters and
// no control character. --help anywhere asks for the help alone.
std::optional<Options> ParseOptions(int argc, const wchar_t* const* argv, std::string& error);

const char* VcamHelp();

}  // namespace velmora::kest::vcam
