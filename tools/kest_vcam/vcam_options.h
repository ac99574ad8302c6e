// The command line of kest-vcam:
//   kest-vcam add [--all-users] [--name TEXT] | remove | status | --version
#pragma once

#include <optional>
#include <string>

namespace velmora::kest::vcam {

enum class Command { Add, Remove, Status, Version };

inline constexpr wchar_t kDefaultFriendlyName[] = L"Kest Camera";
// The system appends " Windows Virtual Camera" to the name it shows.
inline constexpr std::size_t kMaxFriendlyNameLength = 64;

struct Options {
    Command command = Command::Status;
    bool allUsers = false;
    std::wstring friendlyName = kDefaultFriendlyName;
};

inline constexpr char kUsageLine[] =
    "usage: kest-vcam add [--all-users] [--name TEXT] | remove | status | --version\n";

// Nothing when the arguments (without the program's name) do not follow the usage line. A
// name must have 1 to 64 characters and no control character.
std::optional<Options> ParseOptions(int argc, const wchar_t* const* argv);

}  // namespace velmora::kest::vcam
