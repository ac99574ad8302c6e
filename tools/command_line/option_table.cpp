/*
 * Matches each argument against a caller's table and runs the matching entry's apply function,
 * stopping at the first refusal. Sets, Keeps and Checked build the usual apply functions as
 * lambdas, which ParseOptions calls later.
 */
#include "tools/command_line/option_table.h"

#include "tools/command_line/usage_error.h"

namespace velmora::kest::tools {

ApplyOption Sets(bool& flag, bool to) {
    // Holds flag by reference, so the variable must outlive the returned function; the same goes
    // for into in Keeps.
    return [&flag, to](const std::string&, std::string&) {
        flag = to;
        return true;
    };
}

ApplyOption Keeps(std::string& into) {
    return [&into](const std::string& value, std::string&) {
        into = value;
        return true;
    };
}

ApplyOption Checked(std::string_view name, std::string_view wanted,
                    std::function<bool(const std::string& value)> accept) {
    // The names are copied into strings because the lambda may run after the text behind the views
    // is gone.
    return [name = std::string(name), wanted = std::string(wanted), accept = std::move(accept)](
               const std::string& value, std::string& error) {
        if (accept(value))
            return true;
        error = BadValue(name, wanted, value);
        return false;
    };
}

bool ParseOptions(const std::vector<std::string>& arguments, std::span<const Option> table,
                  std::string& error) {
    static const std::string kNoValue;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        const Option* option = nullptr;
        // The search does not stop at a match, so of two entries with one name the later counts.
        for (const Option& candidate : table)
            if (candidate.name == name)
                option = &candidate;
        if (option == nullptr) {
            error = UnknownArgument(name);
            return false;
        }
        if (option->kind != OptionKind::Value) {
            if (!option->apply(kNoValue, error))
                return false;
            if (option->kind == OptionKind::Final)
                return true;
            continue;
        }
        if (i + 1 >= arguments.size() || (option->emptyIsMissing && arguments[i + 1].empty())) {
            error = MissingValue(name);
            return false;
        }
        // Moves i onto the value, so the loop does not read it as an option. A value that looks
        // like an option is still taken as the value.
        if (!option->apply(arguments[++i], error))
            return false;
    }
    return true;
}

}  // namespace velmora::kest::tools
