// The tools' long options as one table each: which names a tool knows, which of them take a
// value, which end the command line (--help, --version), and the wording of every mistake.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::kest::tools {

using ApplyOption = std::function<bool(const std::string& value, std::string& error)>;

enum class OptionKind {
    Flag,   // a switch on its own
    Value,  // the next argument is its value
    Final,  // the rest of the command line goes unread, as for --help
};

struct Option {
    std::string_view name;
    OptionKind kind;
    // Given the value (empty for the other kinds); false with `error` set refuses it.
    ApplyOption apply;
    // An empty value counts as no value at all ("needs a value").
    bool emptyIsMissing = false;
};

// The usual applies: a switch that sets `flag` to `to`; a value kept as it is; a value that
// `accept` takes or refuses, refused as "NAME needs WANTED, not 'VALUE'".
ApplyOption Sets(bool& flag, bool to = true);
ApplyOption Keeps(std::string& into);
ApplyOption Checked(std::string_view name, std::string_view wanted,
                    std::function<bool(const std::string& value)> accept);

// Walks `arguments` through `table` in order. False with `error` set at the first mistake:
// an unknown option or stray word, a value option at the end, or a value `apply` refused.
bool ParseOptions(const std::vector<std::string>& arguments, std::span<const Option> table,
                  std::string& error);

}  // namespace velmora::kest::tools
