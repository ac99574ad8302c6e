// kest-vcam as a program on a system without the virtual-camera API (Wine, older Windows):
// its usage line, and the first check each command meets without the camera class
// registered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/api.h"
#include "tests/support/child_process.h"
#include "tools/kest_vcam/vcam_options.h"

namespace {

using velmora::kest::camera::testing::ChildOutput;
using velmora::kest::camera::testing::ChildResult;
using velmora::kest::camera::testing::RunChild;

// Runs kest-vcam with `arguments`, capturing what it prints on both streams.
ChildResult RunTool(const std::vector<std::string>& arguments) {
    // Merged output puts both streams into `output`, so a test that needs to know which stream was
    // used calls RunChild itself. A failed start is reported with EXPECT because ASSERT returns
    // without a value and cannot be used in this function.
    const ChildResult result = RunChild(KEST_VCAM_PATH, arguments, ChildOutput::Merged);
    EXPECT_TRUE(result.started) << "could not start kest-vcam";
    return result;
}

// Builds the label for SCOPED_TRACE. Arguments are joined with spaces and not quoted, and an empty
// list gives just the program's name.
std::string CommandText(const std::vector<std::string>& arguments) {
    std::string text = "kest-vcam";
    for (const std::string& argument : arguments)
        text += " " + argument;
    return text;
}

bool SystemHasVirtualCameras() {
    // The search is limited to the system folder, so a library of the same name beside the test or
    // on the path does not count.
    HMODULE library = LoadLibraryExW(L"mfsensorgroup.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const bool found = library && GetProcAddress(library, "MFCreateVirtualCamera");
    if (library)
        FreeLibrary(library);
    return found;
}

TEST(KestVcam, WithoutTheApiEveryCommandSaysSoAndFails) {
    // The skip comes before the registry is touched, so a system with the real API keeps its
    // camera registrations.
    if (SystemHasVirtualCameras()) {
        GTEST_SKIP() << "this system has MFCreateVirtualCamera";
    }
    for (const wchar_t* clsid :
         {L"{5977AE4F-1C65-48A0-B45F-8D50B8E2A014}", L"{58F73160-5FB0-406E-8CA9-49A70DF7E3C8}"})
        RegDeleteTreeW(HKEY_LOCAL_MACHINE,
                       (std::wstring(L"SOFTWARE\\Classes\\CLSID\\") + clsid).c_str());
    ChildResult outcome;
    // Remove goes straight to the API and ends with 3, although the class is not registered
    // either; add and status below end with 4 for the missing class.
    const std::vector<std::vector<std::string>> removes = {
        {"remove"}, {"remove", "--camera", "2"}, {"remove", "--all"}};
    for (const std::vector<std::string>& command : removes) {
        SCOPED_TRACE(CommandText(command));
        outcome = RunTool(command);
        EXPECT_EQ(outcome.exitCode, 3);
        // One line that says what the system lacks (the in-process tests hold each wording).
        const std::string start = "kest-vcam: this system has no virtual camera support: ";
        // rfind with position 0 matches at the very start or not at all, so this is a test for a
        // prefix.
        EXPECT_EQ(outcome.output.rfind(start, 0), 0u) << outcome.output;
        // The extra 1 is the closing newline: some reason has to stand between the prefix and the
        // end of the line.
        EXPECT_GT(outcome.output.size(), start.size() + 1) << outcome.output;
        // The first newline is also the last character, which means exactly one line was printed.
        EXPECT_EQ(outcome.output.find('\n'), outcome.output.size() - 1) << outcome.output;
    }
    const std::vector<std::vector<std::string>> adds = {
        {"add"}, {"add", "--all-users", "--name", "Studio Cam"}, {"add", "--camera", "2"}};
    for (const std::vector<std::string>& command : adds) {
        SCOPED_TRACE(CommandText(command));
        outcome = RunTool(command);
        // The system lacks the API as well, so code 4 instead of 3 shows that add checks the
        // registration first.
        EXPECT_EQ(outcome.exitCode, 4);
        EXPECT_EQ(outcome.output,
                  "kest-vcam: the camera class is not registered; copy KestCamera.dll to "
                  "\"C:\\Program Files\\Kest Camera\" and register it there as administrator: "
                  "regsvr32 \"C:\\Program Files\\Kest Camera\\KestCamera.dll\"\n");
    }
    outcome = RunTool({"status"});
    EXPECT_EQ(outcome.exitCode, 4);
    EXPECT_NE(outcome.output.find("camera class: not registered\n"), std::string::npos);
}

TEST(KestVcam, VersionIsTheProjectsWithAnyApi) {
    const ChildResult outcome = RunTool({"--version"});
    EXPECT_EQ(outcome.exitCode, 0);
    // The version macro is a string literal joined to its neighbours when the test is compiled, so
    // program and test have to be built with the same value.
    EXPECT_EQ(outcome.output, "kest-vcam " KEST_PROJECT_VERSION "\n");
}

TEST(KestVcam, UsageErrorsComeFirstAndNameWhatIsWrong) {
    // These end with 2 even where the class and the API are both missing, so the command line is
    // judged before the system. Options belong to their command: --all-users is known to add and
    // unknown to remove.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "a command is needed: add, remove, status or placeholder"},
        {{"start"}, "unknown command 'start'"},
        {{"add", "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"add", "--all-users", "x"}, "unexpected argument 'x'"},
        {{"add", "--name"}, "--name needs a value"},
        {{"remove", "--all-users"}, "unknown option '--all-users'"},
        {{"add", "--camera", "0"}, "--camera needs a camera number from 1 to 8, not '0'"},
        {{"remove", "--camera", "9"}, "--camera needs a camera number from 1 to 8, not '9'"},
        {{"--version", "x"}, "--version takes no options or arguments, not 'x'"},
    };
    for (const auto& [command, message] : cases) {
        SCOPED_TRACE(CommandText(command));
        const ChildResult outcome = RunTool(command);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(outcome.output, "kest-vcam: " + message + " (see kest-vcam --help)\n");
    }
}

TEST(KestVcam, HelpIsTheWholeHelpOnStandardOutput) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"add", "-h"}}) {
        SCOPED_TRACE(CommandText(command));
        // Separate streams are needed here, since merged output could not show that standard error
        // stayed empty.
        const ChildResult outcome = RunChild(KEST_VCAM_PATH, command,
                                             velmora::kest::camera::testing::ChildOutput::Separate);
        ASSERT_TRUE(outcome.started);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.output, velmora::kest::vcam::VcamHelp());
        EXPECT_EQ(outcome.errors, "");
    }
}

}  // namespace
