// kest-vcam as a program on a system without the virtual-camera API (Wine, older Windows):
// its usage line, and the first check each command meets without the camera class
// registered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/api.h"
#include "tests/support/child_process.h"

namespace {

using velmora::kest::camera::testing::ChildOutput;
using velmora::kest::camera::testing::ChildResult;
using velmora::kest::camera::testing::RunChild;

// Runs kest-vcam with `arguments`, capturing what it prints on both streams.
ChildResult RunTool(const std::vector<std::string>& arguments) {
    const ChildResult result = RunChild(KEST_VCAM_PATH, arguments, ChildOutput::Merged);
    EXPECT_TRUE(result.started) << "could not start kest-vcam";
    return result;
}

std::string CommandText(const std::vector<std::string>& arguments) {
    std::string text = "kest-vcam";
    for (const std::string& argument : arguments)
        text += " " + argument;
    return text;
}

bool SystemHasVirtualCameras() {
    HMODULE library = LoadLibraryExW(L"mfsensorgroup.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const bool found = library && GetProcAddress(library, "MFCreateVirtualCamera");
    if (library)
        FreeLibrary(library);
    return found;
}

TEST(KestVcam, WithoutTheApiEveryCommandSaysSoAndFails) {
    if (SystemHasVirtualCameras()) {
        GTEST_SKIP() << "this system has MFCreateVirtualCamera";
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE,
                   L"SOFTWARE\\Classes\\CLSID\\{5977AE4F-1C65-48A0-B45F-8D50B8E2A014}");
    ChildResult outcome = RunTool({"remove"});
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_EQ(outcome.output,
              "kest-vcam: this system has no virtual camera support (MFCreateVirtualCamera "
              "needs Windows 11, build 22000 or later)\n");
    const std::vector<std::vector<std::string>> adds = {
        {"add"}, {"add", "--all-users", "--name", "Studio Cam"}};
    for (const std::vector<std::string>& command : adds) {
        SCOPED_TRACE(CommandText(command));
        outcome = RunTool(command);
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
    EXPECT_EQ(outcome.output, "kest-vcam " KEST_PROJECT_VERSION "\n");
}

TEST(KestVcam, UsageErrorsComeFirst) {
    const std::vector<std::vector<std::string>> commands = {{},
                                                            {"start"},
                                                            {"add", "--everyone"},
                                                            {"add", "--all-users", "x"},
                                                            {"add", "--name"},
                                                            {"remove", "x"},
                                                            {"--version", "x"}};
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(CommandText(command));
        const ChildResult outcome = RunTool(command);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_EQ(
            outcome.output,
            "usage: kest-vcam add [--all-users] [--name TEXT] | remove | status | --version\n");
    }
}

}  // namespace
