// The launcher against a scripted child: arguments arrive exactly as given, output comes back
// with LF line ends on the streams asked for, the exit code is the child's, a wait gives up
// at its limit, a kill ends the child, and a stop request reaches it.
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace velmora::kest::camera::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const std::string& Child() {
    static const std::string path = ProgramBesideThisOne("scripted_child");
    return path;
}

// Each one takes a rule of the command line that Windows' C runtime splits again (quotes,
// backslashes before a quote or at the end, white space), or something a shell would change.
TEST(ChildProcessTest, ArgumentsArriveExactlyAsGiven) {
    const std::vector<std::string> arguments = {
        "plain",
        "two words",
        "",
        " leading and trailing ",
        "tab\there",
        "line\nbreak",
        "carriage\rreturn",
        "\"quoted\"",
        "in\"side",
        "back\\slash",
        "trailing\\",
        "two trailing\\\\",
        "backslash before a quote\\\"",
        "\\\\server\\share\\",
        "C:\\Program Files\\Kest Camera\\",
        "*",
        "$HOME %PATH% `id` ; |",
        "'single'",
    };
    std::vector<std::string> command = {"echo"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const ChildResult result = RunChild(Child(), command, ChildOutput::Separate);

    ASSERT_TRUE(result.started) << Child();
    EXPECT_EQ(result.exitCode, 0);
    std::string expected;
    for (const std::string& argument : arguments)
        expected += "[" + argument + "]\n";
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(result.errors, "");
}

TEST(ChildProcessTest, OutputGoesWhereAsked) {
    struct Case {
        const char* name;
        ChildOutput output;
        const char* expectedOutput;
        const char* expectedErrors;
    };
    const Case cases[] = {
        {"separate", ChildOutput::Separate, "to standard output\nto standard output again\n",
         "to standard error\n"},
        {"merged", ChildOutput::Merged,
         "to standard output\nto standard error\nto standard output again\n", ""},
        {"inherited", ChildOutput::Inherited, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult result = RunChild(Child(), {"streams"}, c.output);
        ASSERT_TRUE(result.started);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, c.expectedOutput);
        EXPECT_EQ(result.errors, c.expectedErrors);
    }
}

TEST(ChildProcessTest, TheExitCodeIsTheChilds) {
    for (const int code : {0, 1, 3, 42, 255}) {
        SCOPED_TRACE(code);
        ChildProcess child;
        ASSERT_TRUE(child.Start(Child(), {"exit", std::to_string(code)}));
        EXPECT_EQ(child.Wait(), code);
        EXPECT_TRUE(child.HasExited());
        EXPECT_EQ(child.Wait(), code) << "a second wait gives the same code";
    }
}

// Far more than a pipe holds: a launcher that reads only after the end waits forever.
TEST(ChildProcessTest, OutputIsDrainedWhileTheChildWrites) {
    constexpr int kLines = 30000;
    ChildProcess child;
    ASSERT_TRUE(child.Start(Child(), {"flood", std::to_string(kLines)}, ChildOutput::Merged));
    ASSERT_TRUE(child.WaitFor(seconds(120))) << "the child is stuck writing";
    EXPECT_EQ(child.Wait(), 0);

    std::string expected;
    char line[16];
    for (int i = 0; i < kLines; ++i) {
        std::snprintf(line, sizeof line, "line %07d\n", i);
        expected += line;
    }
    const std::string output = child.Output();
    EXPECT_EQ(output.size(), expected.size());
    EXPECT_TRUE(output == expected) << "the lines differ";
}

TEST(ChildProcessTest, AWaitGivesUpAtItsLimitAndAKillEndsTheChild) {
    ChildProcess child;
    ASSERT_TRUE(child.Start(Child(), {"sleep"}, ChildOutput::Merged));
    EXPECT_FALSE(child.WaitFor(milliseconds(200)));
    EXPECT_FALSE(child.HasExited());
    child.Kill();
    EXPECT_TRUE(child.HasExited());
    EXPECT_EQ(child.Wait(), -1) << "a killed child did not end by itself";
    EXPECT_FALSE(child.RequestStop()) << "nothing is left to ask";
}

TEST(ChildProcessTest, AStopRequestReachesTheChild) {
    ChildProcess child;
    ASSERT_TRUE(child.Start(Child(), {"stoppable"}, ChildOutput::Separate));
    // Bounded by a count: a child that never gets ready fails here instead of hanging.
    for (int look = 0; look < 3000 && child.Output() != "ready\n"; ++look) {
        if (child.WaitFor(milliseconds(10)))
            break;
    }
    ASSERT_EQ(child.Output(), "ready\n") << child.Errors();
#ifdef _WIN32
    if (!child.RequestStop()) {
        GTEST_SKIP() << "GenerateConsoleCtrlEvent failed (error " << GetLastError()
                     << "): Wine runs this test program without a console, so no console "
                        "control event can reach the child";
    }
#else
    ASSERT_TRUE(child.RequestStop());
#endif
    ASSERT_TRUE(child.WaitFor(seconds(60))) << "the child did not stop";
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(child.Output(), "ready\nstopped\n");
}

TEST(ChildProcessTest, AProgramThatIsNotThereDoesNotStart) {
    ChildProcess child;
    EXPECT_FALSE(child.Start(ProgramBesideThisOne("no_such_program"), {}, ChildOutput::Merged));
    EXPECT_FALSE(child.HasExited());
    EXPECT_FALSE(child.RequestStop());
    EXPECT_EQ(child.Wait(), -1);
    EXPECT_FALSE(
        RunChild(ProgramBesideThisOne("no_such_program"), {}, ChildOutput::Merged).started);
}

}  // namespace
}  // namespace velmora::kest::camera::testing
