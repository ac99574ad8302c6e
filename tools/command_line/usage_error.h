// Usage errors of the command-line tools: one wording for each kind of mistake, and one line
// that names the program, the mistake and where the help is, with one exit code.
#pragma once

#include <cstdio>
#include <string>

namespace velmora::kest::tools {

inline constexpr int kExitHelpShown = 0;
inline constexpr int kExitUsage = 2;

// "unknown option '--frobnicate'", or for a word that is no option "unexpected argument 'x'".
std::string UnknownArgument(const std::string& argument);
// "--fps needs a value"
std::string MissingValue(const std::string& option);
// "--fps needs a whole number from 1 to 240, not '0'"
std::string BadValue(const std::string& option, const std::string& wanted,
                     const std::string& value);
// "--fps is given twice"
std::string GivenTwice(const std::string& option);

// "kest-feed: --fps needs a value (see kest-feed --help)" on `err`; the usage exit code.
int ReportUsageError(std::FILE* err, const char* program, const std::string& problem);
// The full help on `out`; the exit code of a run that showed it.
int ShowHelp(std::FILE* out, const char* help);

}  // namespace velmora::kest::tools
