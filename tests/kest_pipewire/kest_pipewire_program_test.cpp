// The kest-pipewire program as a user meets it without a PipeWire session: help, version,
// usage errors, the formats list, and the one line when no daemon answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/child_process.h"

namespace velmora::kest::camera::testing {
namespace {

TEST(KestPipeWireProgramTest, HelpVersionAndUsageErrors) {
    ChildResult help = RunChild(KEST_PIPEWIRE_PROGRAM, {"--help"}, ChildOutput::Separate);
    EXPECT_EQ(help.exitCode, 0);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix check that leaves the rest of the help text free to change.
    EXPECT_EQ(help.output.rfind("Usage: kest-pipewire", 0), 0u) << help.output;
    EXPECT_EQ(help.errors, "");

    ChildResult version = RunChild(KEST_PIPEWIRE_PROGRAM, {"--version"}, ChildOutput::Separate);
    EXPECT_EQ(version.exitCode, 0);
    // The version macro is joined to its neighbours by the compiler, so it must be defined as a
    // quoted string literal.
    EXPECT_EQ(version.output, "kest-pipewire " KEST_PROJECT_VERSION "\n");

    // A usage error exits with 2 and writes to standard error only, so a script reading standard
    // output gets nothing from it.
    ChildResult bogus = RunChild(KEST_PIPEWIRE_PROGRAM, {"--bogus"}, ChildOutput::Separate);
    EXPECT_EQ(bogus.exitCode, 2);
    EXPECT_EQ(bogus.output, "");
    EXPECT_EQ(bogus.errors, "kest-pipewire: unknown option '--bogus' (see kest-pipewire --help)\n");

    // The nearest values on either side of the accepted range 1 to 8; the message must quote the
    // argument as it was given.
    for (const char* number : {"0", "9"}) {
        ChildResult refused =
            RunChild(KEST_PIPEWIRE_PROGRAM, {"--camera", number}, ChildOutput::Separate);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.errors, std::string("kest-pipewire: --camera needs a camera number from "
                                              "1 to 8, not '") +
                                      number + "' (see kest-pipewire --help)\n");
    }
}

// The whole list is compared as one string, so order counts as well as content: five size and rate
// pairs with five lines each, 640x360 at 30 fps only. The I420 line is expected twice in every
// group, so a list with duplicates removed would fail.
TEST(KestPipeWireProgramTest, ListFormatsNamesEachFormatOfTheNode) {
    ChildResult listed =
        RunChild(KEST_PIPEWIRE_PROGRAM, {"--library", KEST_CAMERA_LIBRARY, "--list-formats"},
                 ChildOutput::Separate);
    EXPECT_EQ(listed.exitCode, 0) << listed.errors;
    EXPECT_EQ(listed.output,
              "RGB32 (PipeWire BGRx) 1920x1080 60/1 fps\n"
              "RGB32 (PipeWire I420, BT.601) 1920x1080 60/1 fps\n"
              "RGB32 (PipeWire I420, BT.601) 1920x1080 60/1 fps\n"
              "NV12 (PipeWire NV12) 1920x1080 60/1 fps\n"
              "YUY2 (PipeWire YUY2) 1920x1080 60/1 fps\n"
              "RGB32 (PipeWire BGRx) 1920x1080 30/1 fps\n"
              "RGB32 (PipeWire I420, BT.601) 1920x1080 30/1 fps\n"
              "RGB32 (PipeWire I420, BT.601) 1920x1080 30/1 fps\n"
              "NV12 (PipeWire NV12) 1920x1080 30/1 fps\n"
              "YUY2 (PipeWire YUY2) 1920x1080 30/1 fps\n"
              "RGB32 (PipeWire BGRx) 1280x720 60/1 fps\n"
              "RGB32 (PipeWire I420, BT.601) 1280x720 60/1 fps\n"
              "RGB32 (PipeWire I420, BT.601) 1280x720 60/1 fps\n"
              "NV12 (PipeWire NV12) 1280x720 60/1 fps\n"
              "YUY2 (PipeWire YUY2) 1280x720 60/1 fps\n"
              "RGB32 (PipeWire BGRx) 1280x720 30/1 fps\n"
              "RGB32 (PipeWire I420, BT.601) 1280x720 30/1 fps\n"
              "RGB32 (PipeWire I420, BT.601) 1280x720 30/1 fps\n"
              "NV12 (PipeWire NV12) 1280x720 30/1 fps\n"
              "YUY2 (PipeWire YUY2) 1280x720 30/1 fps\n"
              "RGB32 (PipeWire BGRx) 640x360 30/1 fps\n"
              "RGB32 (PipeWire I420, BT.601) 640x360 30/1 fps\n"
              "RGB32 (PipeWire I420, BT.601) 640x360 30/1 fps\n"
              "NV12 (PipeWire NV12) 640x360 30/1 fps\n"
              "YUY2 (PipeWire YUY2) 640x360 30/1 fps\n");
}

// Exit code 3 sets a load failure apart from a usage error (2) and an absent daemon (1). Only the
// start of the message is compared, up to the quoted path, since what follows it is not fixed
// here.
TEST(KestPipeWireProgramTest, ALibraryThatCannotBeLoadedIsExitCodeThree) {
    ChildResult missing =
        RunChild(KEST_PIPEWIRE_PROGRAM, {"--library", "/nonexistent/libKestCamera.so"},
                 ChildOutput::Separate);
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_EQ(missing.errors.rfind("kest-pipewire: cannot load the camera library "
                                   "\"/nonexistent/libKestCamera.so\"",
                                   0),
              0u)
        << missing.errors;
}

TEST(KestPipeWireProgramTest, NoDaemonIsOneLineNamingTheSocket) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const std::filesystem::path empty = std::filesystem::temp_directory_path() /
                                        ("kest-pipewire-absent-" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied before setenv below, which may invalidate the pointer getenv returned. The pointer
    // itself is later used only to tell whether the variable was set.
    const std::string savedValue = saved != nullptr ? saved : "";
    setenv("XDG_RUNTIME_DIR", empty.c_str(), 1);
    // PipeWire clients consult these two as well when they look for the daemon, so either one
    // could lead the program away from the empty folder and to a running session.
    unsetenv("PIPEWIRE_REMOTE");
    unsetenv("PIPEWIRE_RUNTIME_DIR");
    ChildResult absent =
        RunChild(KEST_PIPEWIRE_PROGRAM, {"--library", KEST_CAMERA_LIBRARY}, ChildOutput::Separate);
    // Put back before the expectations, so that a failing one cannot leave later tests with the
    // empty folder. A variable that was unset is removed again, not set to an empty string, which
    // is a different state.
    if (saved != nullptr)
        setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(empty);

    EXPECT_EQ(absent.exitCode, 1);
    EXPECT_EQ(absent.output, "");
    // The full text is pinned: the socket path, the variable it was derived from and a single
    // closing newline. For a folder /tmp/x it names /tmp/x/pipewire-0, then XDG_RUNTIME_DIR=/tmp/x
    // in brackets.
    EXPECT_EQ(absent.errors, "kest-pipewire: cannot connect to PipeWire at " + empty.string() +
                                 "/pipewire-0 (XDG_RUNTIME_DIR=" + empty.string() +
                                 "): no daemon answers there; is PipeWire running in this "
                                 "session?\n");
}

}  // namespace
}  // namespace velmora::kest::camera::testing
