// The option table every tool's command line goes through: values, flags, the options that
// end the line, and the one wording of each mistake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/command_line/option_table.h"
#include "tools/command_line/usage_error.h"

namespace velmora::kest::tools {
namespace {

// What a parse did, in the order the table's options were applied.
struct Parsed {
    std::vector<std::string> applied;
    bool quiet = false;  // --loud sets it false
    std::string title;   // --title keeps its value
    std::string error;
    bool accepted = false;
};

Parsed Parse(const std::vector<std::string>& arguments) {
    Parsed parsed;
    parsed.quiet = true;
    const auto note = [&parsed](const char* name) {
        return [&parsed, name](const std::string& value, std::string&) {
            parsed.applied.push_back(std::string(name) + "=" + value);
            return true;
        };
    };
    const Option table[] = {
        {"--help", OptionKind::Final, note("help")},
        {"--quiet", OptionKind::Flag, note("quiet")},
        {"--loud", OptionKind::Flag, Sets(parsed.quiet, false)},
        {"--title", OptionKind::Value, Keeps(parsed.title)},
        {"--name", OptionKind::Value, note("name")},
        {"--file", OptionKind::Value, note("file"), true},
        {"--count", OptionKind::Value,
         Checked("--count", "1 or 2",
                 [&parsed](const std::string& value) {
                     if (value != "1" && value != "2")
                         return false;
                     parsed.applied.push_back("count=" + value);
                     return true;
                 })},
    };
    parsed.accepted = ParseOptions(arguments, table, parsed.error);
    return parsed;
}

TEST(OptionTableTest, AcceptedLinesApplyEveryOptionInOrder) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> applied;
    };
    const Case cases[] = {
        {{}, {}},
        {{"--quiet"}, {"quiet="}},
        {{"--name", "a", "--quiet", "--name", "b"}, {"name=a", "quiet=", "name=b"}},
        // A value is taken as it is, even one that looks like an option.
        {{"--name", "--quiet"}, {"name=--quiet"}},
        {{"--name", ""}, {"name="}},
        {{"--count", "2", "--file", "x.txt"}, {"count=2", "file=x.txt"}},
        // What follows an option that ends the line goes unread, mistakes too.
        {{"--quiet", "--help", "--bogus", "--count", "9"}, {"quiet=", "help="}},
    };
    for (const Case& c : cases) {
        const Parsed parsed = Parse(c.arguments);
        EXPECT_TRUE(parsed.accepted) << parsed.error;
        EXPECT_EQ(parsed.applied, c.applied);
    }
}

TEST(OptionTableTest, TheUsualAppliesSetAndKeep) {
    Parsed parsed = Parse({"--title", "Desk", "--loud"});
    ASSERT_TRUE(parsed.accepted) << parsed.error;
    EXPECT_FALSE(parsed.quiet);
    EXPECT_EQ(parsed.title, "Desk");
    parsed = Parse({"--title", "A", "--title", ""});
    ASSERT_TRUE(parsed.accepted) << parsed.error;
    EXPECT_TRUE(parsed.quiet);
    EXPECT_EQ(parsed.title, "") << "the last value wins, an empty one too";
}

TEST(OptionTableTest, RefusedLinesNameTheFirstMistake) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
        std::vector<std::string> appliedBefore;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'", {}},
        {{"-q"}, "unknown option '-q'", {}},
        {{"stray"}, "unexpected argument 'stray'", {}},
        {{"--quiet", "stray", "--bogus"}, "unexpected argument 'stray'", {"quiet="}},
        {{"--name"}, "--name needs a value", {}},
        {{"--file", ""}, "--file needs a value", {}},
        {{"--count", "3"}, "--count needs 1 or 2, not '3'", {}},
        {{"--count", "3", "--help"}, "--count needs 1 or 2, not '3'", {}},
        // An option's name is matched whole.
        {{"--name=a"}, "unknown option '--name=a'", {}},
        {{"--quiet", "extra"}, "unexpected argument 'extra'", {"quiet="}},
    };
    for (const Case& c : cases) {
        const Parsed parsed = Parse(c.arguments);
        EXPECT_FALSE(parsed.accepted) << c.error;
        EXPECT_EQ(parsed.error, c.error);
        EXPECT_EQ(parsed.applied, c.appliedBefore) << c.error;
    }
}

}  // namespace
}  // namespace velmora::kest::tools
