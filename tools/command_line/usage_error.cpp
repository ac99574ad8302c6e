/*
 * Words the mistakes of a command line, and prints a mistake or the help, returning the exit code
 * that goes with it.
 */
#include "tools/command_line/usage_error.h"

namespace velmora::kest::tools {

std::string UnknownArgument(const std::string& argument) {
    // A lone "-" has size 1 and so counts as an unexpected argument, as does an empty one; "-x" is
    // an unknown option.
    if (argument.size() > 1 && argument[0] == '-')
        return "unknown option '" + argument + "'";
    return "unexpected argument '" + argument + "'";
}

std::string MissingValue(const std::string& option) {
    return option + " needs a value";
}

std::string BadValue(const std::string& option, const std::string& wanted,
                     const std::string& value) {
    return option + " needs " + wanted + ", not '" + value + "'";
}

std::string GivenTwice(const std::string& option) {
    return option + " is given twice";
}

int ReportUsageError(std::FILE* err, const char* program, const std::string& problem) {
    std::fprintf(err, "%s: %s (see %s --help)\n", program, problem.c_str(), program);
    std::fflush(err);
    return kExitUsage;
}

int ShowHelp(std::FILE* out, const char* help) {
    // fputs prints the help as it stands, so a percent sign in it needs no escaping.
    std::fputs(help, out);
    std::fflush(out);
    return kExitHelpShown;
}

}  // namespace velmora::kest::tools
