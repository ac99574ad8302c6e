// kest-vcam's commands in process, against registry states the tests make in the private
// Wine prefix and clean up: the library check's lines and exit codes before the
// virtual-camera API is reached, and, with virtual cameras of the test's own, what add
// records and remove finds again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "platform/api.h"

#include <shlobj.h>

#include "server/camera_identity.h"
#include "tools/kest_vcam/camera_record.h"
#include "tools/kest_vcam/library_check.h"
#include "tools/kest_vcam/vcam_options.h"
#include "tools/kest_vcam/vcam_run.h"
#include "tools/kest_vcam/virtual_camera_support.h"

namespace velmora::kest::vcam {
namespace {

using camera::kCameraCount;

// Each wide character is cut down to one char, which keeps ASCII text intact and garbles the rest.
// Names and paths compared through it therefore have to be ASCII.
std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// Asks the shell for a known folder and returns an empty string when the call fails; the fixture's
// SetUp turns an empty profile or local data folder into a failure.
std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)))
        folder = path;
    // The caller has to free this buffer whether or not the call succeeded, and CoTaskMemFree
    // accepts null, so it stands outside the condition.
    CoTaskMemFree(path);
    return folder;
}

// The key is relative to a root, so the same text serves the machine-wide and the per-user
// registry. FindCamera's result is used without a check: the number has to be one of a known
// camera.
std::wstring ClassKey(std::uint32_t camera) {
    return std::wstring(L"SOFTWARE\\Classes\\CLSID\\") + camera::FindCamera(camera)->clsidText;
}
// Camera 1's key, the class that a command without --camera works with.
const std::wstring kClassKey = ClassKey(1);

// A camera class registered with `path`, machine-wide or for this user; every camera's class
// removed again (with the record of any camera a test added) when the test ends.
class RegistryState {
  public:
    // Clearing at the start as well as at the end removes what a run that was killed before its
    // destructor left in the prefix.
    RegistryState() { Clear(); }
    ~RegistryState() { Clear(); }
    RegistryState(const RegistryState&) = delete;
    RegistryState& operator=(const RegistryState&) = delete;

    // Writes the path as the unnamed default value of InprocServer32, where COM looks for a
    // class's library. The path is not checked, so tests can register missing or relative ones. It
    // returns void because ASSERT_EQ needs that.
    static void Register(HKEY root, const std::wstring& path, std::uint32_t camera = 1) {
        HKEY key = nullptr;
        const std::wstring server = ClassKey(camera) + L"\\InprocServer32";
        // Without a key the calls below would work on a null handle, so this failure ends the
        // function.
        ASSERT_EQ(
            RegCreateKeyExW(root, server.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        // The size is in bytes and counts the terminating null: "KestCamera.dll" has 14
        // characters, which makes 15 * 2 = 30 bytes.
        EXPECT_EQ(
            RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
        RegCloseKey(key);
    }

  private:
    // Goes through both registry roots and both accesses for each camera number, whatever the test
    // used. Results are ignored, because a key or record that does not exist is already in the
    // wanted state.
    static void Clear() {
        for (std::uint32_t camera = 1; camera <= kCameraCount; ++camera) {
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, ClassKey(camera).c_str());
            RegDeleteTreeW(HKEY_CURRENT_USER, ClassKey(camera).c_str());
            DeleteRecord(camera, MFVirtualCameraAccess_CurrentUser);
            DeleteRecord(camera, MFVirtualCameraAccess_AllUsers);
        }
    }
};

// A file named KestCamera.dll in a folder of the test's own under `parent`.
class LibraryFile {
  public:
    // An existing folder or file from an interrupted run is no obstacle: the folder's result is
    // ignored and CREATE_ALWAYS empties the file. The file stays empty, which is enough for the
    // library check, since it looks at the path and does not load the library.
    explicit LibraryFile(const std::wstring& parent) : folder_(parent + L"\\Kest Camera Test") {
        CreateDirectoryW(folder_.c_str(), nullptr);
        path_ = folder_ + L"\\KestCamera.dll";
        HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE) << "cannot create " << Narrow(path_);
        CloseHandle(file);
    }
    ~LibraryFile() {
        // The file goes first because RemoveDirectoryW removes only an empty folder.
        DeleteFileW(path_.c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    // A copy would delete the file and folder while the other object still stands for them.
    LibraryFile(const LibraryFile&) = delete;
    LibraryFile& operator=(const LibraryFile&) = delete;

    const std::wstring& Path() const { return path_; }

  private:
    std::wstring folder_;
    std::wstring path_;
};

// What a command printed on each stream, and its exit code.
struct Outcome {
    // Stays -1 when RunCommand gives up before the command itself has run.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Takes over the file: it reads the whole text from the start and then closes the handle, which
// also deletes a file made by tmpfile. The caller must not use the handle again.
std::string ReadBack(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[512];
    // fread may return less than a full buffer, so just the n bytes it read are appended; a count
    // of 0 ends the loop.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    return text;
}

// Runs one command line the way the program would, through the real parser and then Run, but with
// the given cameras and with temporary files as its streams. The arguments leave out the program's
// name. A line that does not parse fails the test and returns the default Outcome, since ASSERT
// cannot be used in a function that returns a value.
Outcome RunCommand(const std::vector<const wchar_t*>& arguments, VirtualCameras& cameras) {
    Outcome outcome;
    std::string error;
    const std::optional<Options> options =
        ParseOptions(static_cast<int>(arguments.size()), arguments.data(), error);
    EXPECT_TRUE(options) << "not a valid command line: " << error;
    if (!options)
        return outcome;
    // Two files keep the streams apart, so tests can check that a refusal leaves standard output
    // empty and that status leaves standard error empty.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_TRUE(out && err);
    if (!out || !err)
        return outcome;
    outcome.exitCode = Run(*options, cameras, out, err);
    outcome.out = ReadBack(out);
    outcome.err = ReadBack(err);
    return outcome;
}

// Virtual cameras of the test's own: by default a system that has the API, with a log of the
// calls.
class FakeCameras final : public VirtualCameras {
  public:
    // Hands out whatever the test has put into `support`, so one object can play a system with or
    // without the API.
    Support CheckSupport() override { return support; }
    CallOutcome Add(const CameraIdentity& camera) override {
        // The call is logged before its outcome is chosen, so `added` holds failed attempts as
        // well. An empty log therefore proves that the command stopped before reaching the API.
        added.push_back(camera);
        // failAdd takes precedence over addOutcome and stands for a camera that was created but
        // refused to start.
        return failAdd ? CallOutcome{"IMFVirtualCamera::Start", E_ACCESSDENIED} : addOutcome;
    }
    CallOutcome Remove(const CameraIdentity& camera) override {
        removed.push_back(camera);
        return removeOutcome;
    }

    Support support{true, ""};
    bool failAdd = false;
    // The default value of an outcome counts as success: tests that leave it untouched expect the
    // command to succeed.
    CallOutcome addOutcome;
    CallOutcome removeOutcome;
    // Both logs keep the order of the calls, and tests compare them as whole lists, so an extra
    // call or a changed order fails too.
    std::vector<CameraIdentity> added;
    std::vector<CameraIdentity> removed;
};

// The advice that follows a refusal's reason. It starts with its own semicolon and has no newline,
// so a test adds "\n" where the line ends.
const std::string kFix =
    "; copy KestCamera.dll to \"C:\\Program Files\\Kest Camera\" and register it there as "
    "administrator: regsvr32 \"C:\\Program Files\\Kest Camera\\KestCamera.dll\"";
const std::string kUnsupportedStart = "kest-vcam: this system has no virtual camera support: ";

TEST(KestVcamOptions, EachCommandLine) {
    struct Case {
        std::vector<const wchar_t*> arguments;
        Command command;
        std::uint32_t camera;
        bool allCameras;
        bool allUsers;
        const wchar_t* name;
    };
    // The default name follows the number: camera 1 is "Kest Camera", camera 2 "Kest Camera 2".
    // Remove fills in the name too, while status, --version and --help leave it empty. "01" is
    // read as the number 1. In the last case --help wins although an unknown option stands before
    // it.
    const Case cases[] = {
        {{L"add"}, Command::Add, 1, false, false, L"Kest Camera"},
        {{L"add", L"--all-users"}, Command::Add, 1, false, true, L"Kest Camera"},
        {{L"add", L"--name", L"Studio Cam"}, Command::Add, 1, false, false, L"Studio Cam"},
        {{L"add", L"--name", L"X", L"--all-users"}, Command::Add, 1, false, true, L"X"},
        {{L"add", L"--camera", L"2"}, Command::Add, 2, false, false, L"Kest Camera 2"},
        {{L"add", L"--camera", L"8", L"--all-users"},
         Command::Add,
         8,
         false,
         true,
         L"Kest Camera 8"},
        {{L"add", L"--name", L"Desk", L"--camera", L"3"}, Command::Add, 3, false, false, L"Desk"},
        {{L"add", L"--camera", L"01"}, Command::Add, 1, false, false, L"Kest Camera"},
        {{L"remove"}, Command::Remove, 1, false, false, L"Kest Camera"},
        {{L"remove", L"--camera", L"2"}, Command::Remove, 2, false, false, L"Kest Camera 2"},
        {{L"remove", L"--all"}, Command::Remove, 1, true, false, L"Kest Camera"},
        {{L"status"}, Command::Status, 1, false, false, L""},
        {{L"--version"}, Command::Version, 1, false, false, L""},
        {{L"--help"}, Command::Help, 1, false, false, L""},
        {{L"-h"}, Command::Help, 1, false, false, L""},
        {{L"add", L"--frobnicate", L"--help"}, Command::Help, 1, false, false, L""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const wchar_t* argument : c.arguments)
            line += Narrow(argument) + " ";
        SCOPED_TRACE(line);
        std::string error;
        const std::optional<Options> options =
            ParseOptions(static_cast<int>(c.arguments.size()), c.arguments.data(), error);
        // Fatal, because the lines below read through `options`.
        ASSERT_TRUE(options.has_value()) << error;
        EXPECT_EQ(options->command, c.command);
        EXPECT_EQ(options->camera, c.camera);
        EXPECT_EQ(options->allCameras, c.allCameras);
        EXPECT_EQ(options->allUsers, c.allUsers);
        EXPECT_EQ(options->friendlyName, c.name);
    }
}

TEST(KestVcamOptions, EachUsageErrorNamesWhatIsWrong) {
    // The messages here are the parser's own text; the program puts "kest-vcam: " before it and
    // the hint at --help after it. A name fails for being empty, for holding a tab or for being
    // longer than 64 characters, with the same message. Repeating an option is an error even for a
    // plain switch such as --all.
    const std::pair<std::vector<const wchar_t*>, std::string> cases[] = {
        {{}, "a command is needed: add, remove, status or placeholder"},
        {{L"start"}, "unknown command 'start'"},
        {{L"--frobnicate"}, "unknown option '--frobnicate'"},
        {{L"add", L"--frobnicate"}, "unknown option '--frobnicate'"},
        {{L"add", L"--everyone"}, "unknown option '--everyone'"},
        {{L"add", L"--all-users", L"x"}, "unexpected argument 'x'"},
        {{L"add", L"--name"}, "--name needs a value"},
        {{L"add", L"--name", L""}, "--name needs 1 to 64 characters and no control character"},
        {{L"add", L"--name", L"a\tb"}, "--name needs 1 to 64 characters and no control character"},
        {{L"add", L"--name",
          L"0123456789012345678901234567890123456789012345678901234567890123456789"},
         "--name needs 1 to 64 characters and no control character"},
        {{L"add", L"--name", L"a", L"--name", L"b"}, "--name is given twice"},
        {{L"add", L"--all-users", L"--all-users"}, "--all-users is given twice"},
        {{L"remove", L"--all-users"}, "unknown option '--all-users'"},
        {{L"remove", L"--name", L"X"}, "unknown option '--name'"},
        {{L"add", L"--all"}, "unknown option '--all'"},
        {{L"add", L"--camera"}, "--camera needs a value"},
        {{L"add", L"--camera", L"0"}, "--camera needs a camera number from 1 to 8, not '0'"},
        {{L"add", L"--camera", L"9"}, "--camera needs a camera number from 1 to 8, not '9'"},
        {{L"remove", L"--camera", L"9"}, "--camera needs a camera number from 1 to 8, not '9'"},
        {{L"add", L"--camera", L"2", L"--camera", L"3"}, "--camera is given twice"},
        {{L"remove", L"--all", L"--all"}, "--all is given twice"},
        {{L"remove", L"--all", L"--camera", L"2"}, "--camera and --all cannot be given together"},
        {{L"status", L"--camera", L"2"}, "status takes no options or arguments, not '--camera'"},
        {{L"status", L"x"}, "status takes no options or arguments, not 'x'"},
        {{L"--version", L"status"}, "--version takes no options or arguments, not 'status'"},
    };
    for (const auto& [arguments, message] : cases) {
        std::string line;
        for (const wchar_t* argument : arguments)
            line += Narrow(argument) + " ";
        SCOPED_TRACE(line);
        std::string error;
        // The parser signals failure by returning no options and gives the reason through `error`.
        EXPECT_FALSE(ParseOptions(static_cast<int>(arguments.size()), arguments.data(), error));
        EXPECT_EQ(error, message);
    }
}

TEST(KestVcamOptions, TheHelpExplainsEveryCommandAndOption) {
    const std::string help = VcamHelp();
    for (const char* word : {"add", "--camera", "--all-users", "--name", "remove", "--all",
                             "status", "--version", "--help"})
        EXPECT_NE(help.find("  " + std::string(word) + " "), std::string::npos) << word;
    EXPECT_NE(help.find("\nExit codes: "), std::string::npos);
}

TEST(KestVcamLibraryCheck, WithinAFolderAfterNormalisation) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
        bool within;
    };
    const Case cases[] = {
        {L"C:\\Users\\ann\\KestCamera.dll", L"C:\\Users", true},
        {L"c:\\users\\ANN\\kestcamera.dll", L"C:\\Users", true},
        {L"C:/Users/ann/KestCamera.dll", L"C:\\Users\\", true},
        {L"C:\\Program Files\\..\\Users\\ann\\KestCamera.dll", L"C:\\Users", true},
        {L"\\\\?\\C:\\Users\\ann\\KestCamera.dll", L"C:\\Users", true},
        {L"C:\\Users", L"C:\\Users", true},
        {L"C:\\UsersOld\\KestCamera.dll", L"C:\\Users", false},
        {L"C:\\Program Files\\Kest Camera\\KestCamera.dll", L"C:\\Users", false},
        {L"D:\\Users\\ann\\KestCamera.dll", L"C:\\Users", false},
        {L"C:\\Users\\ann\\KestCamera.dll", L"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsWithinFolder(c.path, c.folder), c.within)
            << Narrow(c.path) << " in " << Narrow(c.folder);
    }
}

class KestVcamCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        // An unknown folder has to stop the test here: nothing lies within an empty folder name,
        // so the profile check would let the library pass and the later failures would mislead.
        ASSERT_FALSE(profiles_.empty());
        ASSERT_FALSE(localAppData_.empty());
    }

    // GoogleTest builds a new fixture for each test, so every test starts with a cleared registry
    // and empty call logs.
    RegistryState registry_;
    const std::wstring profiles_ = KnownFolder(FOLDERID_UserProfiles);
    const std::wstring localAppData_ = KnownFolder(FOLDERID_LocalAppData);
    FakeCameras cameras_;
};

// Each registration the service account cannot use: one line naming the path and the fix,
// exit code 4, and no virtual-camera call made.
TEST_F(KestVcamCommands, AddRefusesWhatTheServiceCannotLoad) {
    // The file really exists, so the refusals that name it come from where it lies and not from a
    // missing library.
    LibraryFile inProfile(localAppData_);
    const std::string inProfilePath = Narrow(inProfile.Path());
    // The same path in capitals: the folder comparison has to ignore case, while the message
    // quotes the path as it was registered.
    std::wstring shouted = inProfile.Path();
    for (wchar_t& c : shouted)
        c = static_cast<wchar_t>(towupper(c));
    const std::wstring roundabout = L"C:\\Program Files\\..\\" + inProfile.Path().substr(3);
    // The message shows the profile folder in normalised form but the library path just as
    // registered, which is why only the folder goes through NormalisedPath here.
    const std::string underProfiles = "\" is under the user profile folder \"" +
                                      Narrow(NormalisedPath(profiles_)) +
                                      "\", which the Frame Server's service account cannot read";
    struct Case {
        HKEY root;  // null: nothing registered
        std::wstring path;
        std::string line;
    };
    // The per-user case names a file that does not exist, yet its message is about the
    // registration: who can see the class is judged before the file is looked for.
    const Case cases[] = {
        {nullptr, L"", "kest-vcam: the camera class is not registered" + kFix},
        {HKEY_LOCAL_MACHINE, inProfile.Path(),
         "kest-vcam: the registered camera library \"" + inProfilePath + underProfiles + kFix},
        {HKEY_LOCAL_MACHINE, shouted,
         "kest-vcam: the registered camera library \"" + Narrow(shouted) + underProfiles + kFix},
        {HKEY_LOCAL_MACHINE, roundabout,
         "kest-vcam: the registered camera library \"" + Narrow(roundabout) + underProfiles + kFix},
        {HKEY_LOCAL_MACHINE, L"C:\\Program Files\\Kest Camera Test\\Missing.dll",
         "kest-vcam: the registered camera library \"C:\\Program Files\\Kest Camera "
         "Test\\Missing.dll\" does not exist" +
             kFix},
        {HKEY_LOCAL_MACHINE, L"KestCamera.dll",
         "kest-vcam: the camera class is registered with \"KestCamera.dll\", not a full path" +
             kFix},
        {HKEY_CURRENT_USER, L"C:\\Program Files\\Kest Camera Test\\KestCamera.dll",
         "kest-vcam: the camera class is registered for this user only (\"C:\\Program "
         "Files\\Kest Camera Test\\KestCamera.dll\"), which the Frame Server's service does not "
         "see" +
             kFix},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        // The previous case's registration has to go from both roots. A machine-wide one left
        // behind would be judged in place of the per-user case, and the first case needs none at
        // all.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClassKey.c_str());
        RegDeleteTreeW(HKEY_CURRENT_USER, kClassKey.c_str());
        if (c.root)
            RegistryState::Register(c.root, c.path);
        const Outcome outcome = RunCommand({L"add", L"--name", L"Studio Cam"}, cameras_);
        EXPECT_EQ(outcome.exitCode, kRefused);
        EXPECT_EQ(outcome.err, c.line + "\n");
        EXPECT_EQ(outcome.out, "");
        // The log is shared by the whole loop, so this also covers the cases before the current
        // one.
        EXPECT_TRUE(cameras_.added.empty()) << "no camera may be made";
        EXPECT_FALSE(ReadRecord(1, MFVirtualCameraAccess_CurrentUser));
    }
}

// A registration that passes reaches the system's virtual-camera API, which Wine lacks, and
// every command names what is missing.
TEST_F(KestVcamCommands, ARegistrationThatPassesReachesTheSystemApi) {
    // This test uses the system's own implementation and not the fake one, so what it meets
    // depends on the machine it runs on.
    std::unique_ptr<VirtualCameras> system = SystemVirtualCameras();
    ASSERT_TRUE(system);
    const Support support = system->CheckSupport();
    // Leaving here, before anything is registered, matters on a system with the API: the add
    // commands below would make real cameras there.
    if (support.supported)
        GTEST_SKIP() << "this system has MFCreateVirtualCamera";
    HMODULE sensorGroup =
        LoadLibraryExW(L"mfsensorgroup.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // The test finds out for itself whether the library exists. Only when it is absent is the
    // start of the reason fixed; when it is present, the reason can be a different one.
    if (sensorGroup) {
        FreeLibrary(sensorGroup);
    } else {
        EXPECT_EQ(support.missing.rfind("the system folder has no mfsensorgroup.dll", 0), 0u)
            << support.missing;
    }
    const std::string unsupportedLine = kUnsupportedStart + support.missing + "\n";
    // Program Files lies outside the user profiles, so the library check passes and the commands
    // get as far as the support check.
    LibraryFile library(KnownFolder(FOLDERID_ProgramFiles));
    RegistryState::Register(HKEY_LOCAL_MACHINE, library.Path());
    for (const std::vector<const wchar_t*>& command : {std::vector<const wchar_t*>{L"add"},
                                                       {L"add", L"--all-users", L"--name", L"Cam"},
                                                       {L"remove"}}) {
        const Outcome outcome = RunCommand(command, *system);
        EXPECT_EQ(outcome.exitCode, kUnsupported) << Narrow(command[0]);
        EXPECT_EQ(outcome.err, unsupportedLine);
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_FALSE(ReadRecord(1, MFVirtualCameraAccess_CurrentUser)) << "nothing made, nothing kept";

    const Outcome status = RunCommand({L"status"}, *system);
    // Status reports the missing support in its ordinary output and still returns the code for it,
    // so a script can rely on the exit code alone.
    EXPECT_EQ(status.exitCode, kUnsupported);
    EXPECT_EQ(status.out, "camera class: registered, " + Narrow(library.Path()) +
                              "\n"
                              "library check: passes\n"
                              "virtual camera support: no (" +
                              support.missing +
                              ")\n"
                              "virtual camera: none added by kest-vcam\n");
}

// Each way a system can lack virtual cameras is named; the build only when it is older than
// Windows 11's first, so a Windows 11 without the function is not told to upgrade.
TEST(KestVcamSupport, WhatTheSystemLacksIsNamed) {
    // JudgeSupport works from collected facts alone, so answers for systems other than the one
    // running the test can be checked here.
    struct Case {
        SupportFacts facts;
        bool supported;
        std::string missing;
    };
    const std::string noLibrary = "the system folder has no mfsensorgroup.dll";
    const std::string noCreate = "mfsensorgroup.dll has no MFCreateVirtualCamera";
    const std::string refused =
        "MFIsVirtualCameraTypeSupported answers that this system cannot make software camera "
        "sources";
    const std::string older =
        "; virtual cameras need Windows 11, build 22000 or later, and "
        "this is build 19045";
    // The checks go in order: library, creating function, then the type query if it is exported. A
    // failed query counts before its answer, so E_FAIL with TRUE is unsupported. Build 19045 is
    // below 22000 and adds the upgrade hint; build 0 is below it too but gets no hint.
    const Case cases[] = {
        // library, MFCreateVirtualCamera, MFIsVirtualCameraTypeSupported, its result, answer
        {{true, true, true, S_OK, TRUE, 22631}, true, ""},
        {{true, true, false, S_OK, FALSE, 22000}, true, ""},  // the export alone decides
        {{true, true, true, S_OK, FALSE, 22631}, false, refused},
        {{true, true, true, E_FAIL, TRUE, 22631},
         false,
         "MFIsVirtualCameraTypeSupported failed: 0x80004005"},
        {{true, false, false, S_OK, FALSE, 22621}, false, noCreate},
        {{true, false, true, S_OK, TRUE, 22621}, false, noCreate},
        {{false, false, false, S_OK, FALSE, 26100}, false, noLibrary},
        {{false, false, false, S_OK, FALSE, 0}, false, noLibrary},
        {{false, false, false, S_OK, FALSE, 19045}, false, noLibrary + older},
        {{true, false, false, S_OK, FALSE, 19045}, false, noCreate + older},
    };
    for (const Case& c : cases) {
        // The supported cases have an empty reason, which would leave the trace without a label.
        SCOPED_TRACE(c.missing.empty() ? "supported" : c.missing);
        const Support support = JudgeSupport(c.facts);
        EXPECT_EQ(support.supported, c.supported);
        EXPECT_EQ(support.missing, c.missing);
    }
}

// Without support every command that needs the API says what is missing on one line.
TEST_F(KestVcamCommands, WithoutSupportEachCommandSaysWhatIsMissing) {
    // The registration is a good one, so add passes the library check and the missing support is
    // the only thing left to refuse.
    LibraryFile library(KnownFolder(FOLDERID_ProgramFiles));
    RegistryState::Register(HKEY_LOCAL_MACHINE, library.Path());
    cameras_.support = {false, "mfsensorgroup.dll has no MFCreateVirtualCamera"};
    for (const std::vector<const wchar_t*>& command :
         {std::vector<const wchar_t*>{L"add"}, {L"remove", L"--all"}}) {
        const Outcome outcome = RunCommand(command, cameras_);
        EXPECT_EQ(outcome.exitCode, kUnsupported) << Narrow(command[0]);
        EXPECT_EQ(outcome.err,
                  kUnsupportedStart + "mfsensorgroup.dll has no MFCreateVirtualCamera\n");
    }
    // Neither command may go on to the API once support is denied; the fake would have logged the
    // call.
    EXPECT_TRUE(cameras_.added.empty());
    EXPECT_TRUE(cameras_.removed.empty());
    // Unlike the two commands above, status puts the reason on standard output, in its own line
    // about support.
    const Outcome status = RunCommand({L"status"}, cameras_);
    EXPECT_EQ(status.exitCode, kUnsupported);
    EXPECT_NE(status.out.find(
                  "virtual camera support: no (mfsensorgroup.dll has no MFCreateVirtualCamera)\n"),
              std::string::npos)
        << status.out;
}

// The system's refusal to make the camera object names the setting to change, on one line,
// with the exit code of any failed system call; other failures name the call and its code.
TEST_F(KestVcamCommands, ARefusedCameraNamesThePrivacySetting) {
    LibraryFile library(KnownFolder(FOLDERID_ProgramFiles));
    RegistryState::Register(HKEY_LOCAL_MACHINE, library.Path());
    // 0x80070005 is E_ACCESSDENIED. The text stops before the newline because the --all-users case
    // goes on with a second possible cause.
    const std::string privacy =
        "kest-vcam: MFCreateVirtualCamera was refused (0x80070005): the privacy setting \"Let "
        "apps access your camera\" is off";
    struct Case {
        std::vector<const wchar_t*> command;
        CallOutcome outcome;
        std::string line;
    };
    // The call and its code decide together: access denied from MFCreateVirtualCamera is worded as
    // the privacy setting, while the same code from Start, or another code such as E_INVALIDARG
    // (0x80070057), gives the plain line with call and number.
    const Case cases[] = {
        {{L"add"}, {"MFCreateVirtualCamera", E_ACCESSDENIED}, privacy + "\n"},
        {{L"add", L"--all-users"},
         {"MFCreateVirtualCamera", E_ACCESSDENIED},
         privacy + ", or this is not an administrator, which --all-users needs\n"},
        {{L"remove"}, {"MFCreateVirtualCamera", E_ACCESSDENIED}, privacy + "\n"},
        {{L"add"},
         {"MFCreateVirtualCamera", E_INVALIDARG},
         "kest-vcam: MFCreateVirtualCamera failed: 0x80070057\n"},
        {{L"add"},
         {"IMFVirtualCamera::Start", E_ACCESSDENIED},
         "kest-vcam: IMFVirtualCamera::Start failed: 0x80070005\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Both outcomes are set, so the case holds whether its command adds or removes.
        cameras_.addOutcome = c.outcome;
        cameras_.removeOutcome = c.outcome;
        const Outcome outcome = RunCommand(c.command, cameras_);
        EXPECT_EQ(outcome.exitCode, kFailed);
        EXPECT_EQ(outcome.err, c.line);
        EXPECT_EQ(outcome.out, "");
        EXPECT_FALSE(ReadRecord(1, MFVirtualCameraAccess_CurrentUser))
            << "nothing made, nothing kept";
        // One of the cases adds with --all-users, so that access's record has to be looked at as
        // well.
        EXPECT_FALSE(ReadRecord(1, MFVirtualCameraAccess_AllUsers));
    }
}

TEST_F(KestVcamCommands, StatusNamesThePathAndTheCheck) {
    LibraryFile inProfile(localAppData_);
    RegistryState::Register(HKEY_LOCAL_MACHINE, inProfile.Path());
    // With a class in both roots, the machine-wide one is judged and the per-user one is merely
    // listed.
    RegistryState::Register(HKEY_CURRENT_USER, L"C:\\Other\\KestCamera.dll");
    const Outcome outcome = RunCommand({L"status"}, cameras_);
    // Support is there, so the refusal code comes from the failed library check alone.
    EXPECT_EQ(outcome.exitCode, kRefused);
    EXPECT_EQ(outcome.out, "camera class: registered, " + Narrow(inProfile.Path()) +
                               "\n"
                               "camera class for this user only: C:\\Other\\KestCamera.dll\n"
                               "library check: fails: the registered camera library \"" +
                               Narrow(inProfile.Path()) + "\" is under the user profile folder \"" +
                               Narrow(NormalisedPath(profiles_)) +
                               "\", which the Frame Server's service account cannot read" + kFix +
                               "\n"
                               "virtual camera support: yes\n"
                               "virtual camera: none added by kest-vcam\n");
    // For status a failed check is part of the report and goes to standard output.
    EXPECT_EQ(outcome.err, "");
}

// Remove names the camera add made, whatever name and access it was made with, and forgets
// it; with no record it removes the one earlier versions made.
TEST_F(KestVcamCommands, RemoveFindsWhatAddMade) {
    LibraryFile library(KnownFolder(FOLDERID_ProgramFiles));
    RegistryState::Register(HKEY_LOCAL_MACHINE, library.Path());
    // The identity holds number, name, lifetime and access. Remove has to hand the same four
    // values to the API that add used, which is why the whole structure is compared.
    const CameraIdentity mine{1, L"Studio Cam", MFVirtualCameraLifetime_System,
                              MFVirtualCameraAccess_CurrentUser};
    const CameraIdentity everyone{1, L"Hall Cam", MFVirtualCameraLifetime_System,
                                  MFVirtualCameraAccess_AllUsers};

    Outcome outcome = RunCommand({L"add", L"--name", L"Studio Cam"}, cameras_);
    EXPECT_EQ(outcome.exitCode, kSuccess);
    EXPECT_EQ(outcome.out,
              "added \"Studio Cam\" for this user (apps show it as \"Studio Cam "
              "Windows Virtual Camera\")\n");
    outcome = RunCommand({L"add", L"--all-users", L"--name", L"Hall Cam"}, cameras_);
    EXPECT_EQ(outcome.exitCode, kSuccess);
    // Camera 1 exists twice here, for this user and for all users. Records are kept per number and
    // access, so the second add does not clash with the first.
    ASSERT_EQ(cameras_.added, (std::vector<CameraIdentity>{mine, everyone}));

    // Another name while one is added: refused, nothing made.
    outcome = RunCommand({L"add"}, cameras_);
    // Without --name the command asks for "Kest Camera", which differs from the recorded "Studio
    // Cam" of the same number and access.
    EXPECT_EQ(outcome.exitCode, kFailed);
    EXPECT_EQ(outcome.err,
              "kest-vcam: \"Studio Cam\" is already added for this user; run kest-vcam remove "
              "first\n");
    // Still the two from before: the refusal came before the API was called.
    EXPECT_EQ(cameras_.added.size(), 2u);

    outcome = RunCommand({L"status"}, cameras_);
    const std::string classText = "class " + Narrow(camera::FindCamera(1)->clsidText) +
                                  " registered, " + Narrow(library.Path()) +
                                  ", library check: passes\n";
    // Searching for the two lines as one text also fixes their order, this user's camera before
    // the one for all users, with nothing in between.
    EXPECT_NE(outcome.out.find("virtual camera 1: \"Studio Cam\" for this user, " + classText +
                               "virtual camera 1: \"Hall Cam\" for all users, " + classText),
              std::string::npos)
        << outcome.out;

    // One remove without options takes both accesses of camera 1, in the order in which status
    // lists them.
    outcome = RunCommand({L"remove"}, cameras_);
    EXPECT_EQ(outcome.exitCode, kSuccess);
    EXPECT_EQ(outcome.out,
              "removed \"Studio Cam\" for this user\nremoved \"Hall Cam\" for all "
              "users\n");
    EXPECT_EQ(cameras_.removed, (std::vector<CameraIdentity>{mine, everyone}));
    EXPECT_FALSE(ReadRecord(1, MFVirtualCameraAccess_CurrentUser));
    EXPECT_FALSE(ReadRecord(1, MFVirtualCameraAccess_AllUsers));

    // The log still holds the two removals above and is emptied so that the next comparison sees
    // one call.
    cameras_.removed.clear();
    outcome = RunCommand({L"remove"}, cameras_);
    EXPECT_EQ(outcome.exitCode, kSuccess);
    const CameraIdentity earlier{1, L"Kest Camera", MFVirtualCameraLifetime_System,
                                 MFVirtualCameraAccess_CurrentUser};
    EXPECT_EQ(cameras_.removed, std::vector<CameraIdentity>{earlier});
}

// A failed add names the call and its result and keeps no record of a camera never made.
TEST_F(KestVcamCommands, AFailedAddKeepsNoRecord) {
    LibraryFile library(KnownFolder(FOLDERID_ProgramFiles));
    RegistryState::Register(HKEY_LOCAL_MACHINE, library.Path());
    // The fake logs the camera and then reports access denied from Start, so the command fails
    // after it has reached the API. A record written before the outcome was known would show up
    // below.
    cameras_.failAdd = true;
    const Outcome outcome = RunCommand({L"add"}, cameras_);
    EXPECT_EQ(outcome.exitCode, kFailed);
    EXPECT_EQ(outcome.err, "kest-vcam: IMFVirtualCamera::Start failed: 0x80070005\n");
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(ReadRecord(1, MFVirtualCameraAccess_CurrentUser));
}

// The class id of a camera as status prints it; the number has to be a known one, as for ClassKey.
std::string ClassText(std::uint32_t camera) {
    return Narrow(camera::FindCamera(camera)->clsidText);
}

// Cameras 1 and 2 side by side: each added with its own class, default name and record,
// listed by status with its own class's registration, and removed on its own.
TEST_F(KestVcamCommands, EachCameraIsAddedListedAndRemovedOnItsOwn) {
    LibraryFile library(KnownFolder(FOLDERID_ProgramFiles));
    // Both classes name the same library file: what makes the cameras separate is the class id,
    // not the library.
    RegistryState::Register(HKEY_LOCAL_MACHINE, library.Path(), 1);
    RegistryState::Register(HKEY_LOCAL_MACHINE, library.Path(), 2);
    // The three identities differ in number, name or access, so a mix-up between two of them shows
    // in the comparisons below.
    const CameraIdentity first{1, L"Kest Camera", MFVirtualCameraLifetime_System,
                               MFVirtualCameraAccess_CurrentUser};
    const CameraIdentity second{2, L"Kest Camera 2", MFVirtualCameraLifetime_System,
                                MFVirtualCameraAccess_CurrentUser};
    const CameraIdentity hall{2, L"Hall Cam", MFVirtualCameraLifetime_System,
                              MFVirtualCameraAccess_AllUsers};

    EXPECT_EQ(RunCommand({L"add"}, cameras_).exitCode, kSuccess);
    Outcome outcome = RunCommand({L"add", L"--camera", L"2"}, cameras_);
    EXPECT_EQ(outcome.exitCode, kSuccess);
    EXPECT_EQ(outcome.out,
              "added \"Kest Camera 2\" for this user (apps show it as \"Kest Camera 2 "
              "Windows Virtual Camera\")\n");
    EXPECT_EQ(
        RunCommand({L"add", L"--camera", L"2", L"--all-users", L"--name", L"Hall Cam"}, cameras_)
            .exitCode,
        kSuccess);
    ASSERT_EQ(cameras_.added, (std::vector<CameraIdentity>{first, second, hall}));
    EXPECT_EQ(ReadRecord(1, MFVirtualCameraAccess_CurrentUser), first);
    EXPECT_EQ(ReadRecord(2, MFVirtualCameraAccess_CurrentUser), second);
    EXPECT_EQ(ReadRecord(2, MFVirtualCameraAccess_AllUsers), hall);
    // Camera 1 was added for this user only, so the all-users camera 2 must not have left a record
    // under number 1.
    EXPECT_FALSE(ReadRecord(1, MFVirtualCameraAccess_AllUsers));

    // The same camera again as it is: nothing to refuse; under another name: refused, with
    // the command that removes it.
    EXPECT_EQ(RunCommand({L"add", L"--camera", L"2"}, cameras_).exitCode, kSuccess);
    outcome = RunCommand({L"add", L"--camera", L"2", L"--name", L"Other"}, cameras_);
    EXPECT_EQ(outcome.exitCode, kFailed);
    // The advice carries "--camera 2" because a plain remove would take camera 1. For camera 1 the
    // same message leaves the option out.
    EXPECT_EQ(outcome.err,
              "kest-vcam: \"Kest Camera 2\" is already added for this user; run "
              "kest-vcam remove --camera 2 first\n");

    // Starts with a space because it follows directly on the class id in each camera's line.
    const std::string passes =
        " registered, " + Narrow(library.Path()) + ", library check: passes\n";
    outcome = RunCommand({L"status"}, cameras_);
    EXPECT_EQ(outcome.exitCode, kSuccess);
    // The whole text is compared, which fixes the order of the list: by camera number, and within
    // a number this user's camera before the one for all users.
    EXPECT_EQ(outcome.out, "camera class: registered, " + Narrow(library.Path()) +
                               "\n"
                               "library check: passes\n"
                               "virtual camera support: yes\n"
                               "virtual camera 1: \"Kest Camera\" for this user, class " +
                               ClassText(1) + passes +
                               "virtual camera 2: \"Kest Camera 2\" for this user, class " +
                               ClassText(2) + passes +
                               "virtual camera 2: \"Hall Cam\" for all users, class " +
                               ClassText(2) + passes);

    outcome = RunCommand({L"remove", L"--camera", L"2"}, cameras_);
    EXPECT_EQ(outcome.exitCode, kSuccess);
    EXPECT_EQ(outcome.out,
              "removed \"Kest Camera 2\" for this user\nremoved \"Hall Cam\" for all users\n");
    // Both accesses of camera 2 go in one command, and camera 1 does not appear among the calls.
    EXPECT_EQ(cameras_.removed, (std::vector<CameraIdentity>{second, hall}));
    EXPECT_FALSE(ReadRecord(2, MFVirtualCameraAccess_CurrentUser));
    EXPECT_FALSE(ReadRecord(2, MFVirtualCameraAccess_AllUsers));
    EXPECT_EQ(ReadRecord(1, MFVirtualCameraAccess_CurrentUser), first) << "camera 1 stays";
    outcome = RunCommand({L"status"}, cameras_);
    EXPECT_NE(outcome.out.find("virtual camera 1: "), std::string::npos) << outcome.out;
    // The search text includes the number, so the remaining line of camera 1 does not match it.
    EXPECT_EQ(outcome.out.find("virtual camera 2: "), std::string::npos) << outcome.out;
}

// Each camera's own class decides: camera 1's registration does not let camera 2 be added,
// and status refuses a recorded camera whose class the service cannot load.
TEST_F(KestVcamCommands, EachCameraNeedsItsOwnClassRegistered) {
    LibraryFile library(KnownFolder(FOLDERID_ProgramFiles));
    // Camera 2's class is deliberately left out; the fixture has cleared any earlier one.
    RegistryState::Register(HKEY_LOCAL_MACHINE, library.Path(), 1);
    Outcome outcome = RunCommand({L"add", L"--camera", L"2"}, cameras_);
    EXPECT_EQ(outcome.exitCode, kRefused);
    EXPECT_EQ(outcome.err, "kest-vcam: the camera class is not registered" + kFix + "\n");
    EXPECT_TRUE(cameras_.added.empty());
    EXPECT_FALSE(ReadRecord(2, MFVirtualCameraAccess_CurrentUser));

    const CameraIdentity recorded{2, L"Kest Camera 2", MFVirtualCameraLifetime_System,
                                  MFVirtualCameraAccess_CurrentUser};
    // The record is written directly because add would refuse to make this camera. It gives the
    // state in which a camera was added and its class was unregistered later.
    ASSERT_EQ(WriteRecord(recorded), ERROR_SUCCESS);
    outcome = RunCommand({L"status"}, cameras_);
    // Camera 1's library passes, so the code comes from the recorded camera 2: one camera with an
    // unusable class is enough.
    EXPECT_EQ(outcome.exitCode, kRefused);
    // The newline belongs to the search: camera 2's own line says that the check fails, so this
    // match has to come from the line about camera 1's class.
    EXPECT_NE(outcome.out.find("library check: passes\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("virtual camera 2: \"Kest Camera 2\" for this user, class " +
                               ClassText(2) +
                               " not registered, library check: fails: the camera class is "
                               "not registered" +
                               kFix + "\n"),
              std::string::npos)
        << outcome.out;
}

// remove --all, what the uninstaller runs: every recorded camera of every number and access;
// without a record, camera 1 as earlier versions made it and no other.
TEST_F(KestVcamCommands, RemoveAllRemovesEveryRecordedCamera) {
    // Listed in the order in which remove --all works: by number, then this user's before all
    // users'. Camera 8 has the session lifetime, so the test also shows that the recorded lifetime
    // is used and not a default. Cameras 3 to 7 have no record and must not turn up.
    const std::vector<CameraIdentity> recorded = {
        {1, L"Kest Camera", MFVirtualCameraLifetime_System, MFVirtualCameraAccess_AllUsers},
        {2, L"Kest Camera 2", MFVirtualCameraLifetime_System, MFVirtualCameraAccess_CurrentUser},
        {2, L"Stage", MFVirtualCameraLifetime_System, MFVirtualCameraAccess_AllUsers},
        {8, L"Kest Camera 8", MFVirtualCameraLifetime_Session, MFVirtualCameraAccess_AllUsers},
    };
    for (const CameraIdentity& camera : recorded)
        ASSERT_EQ(WriteRecord(camera), ERROR_SUCCESS);
    // No class is registered in this test, so the success shows that removing does not depend on a
    // usable library; cameras can still be cleaned up after their classes are gone.
    Outcome outcome = RunCommand({L"remove", L"--all"}, cameras_);
    EXPECT_EQ(outcome.exitCode, kSuccess);
    // The lists have to be equal, so neither a default for camera 1 nor a second attempt may slip
    // in while records exist.
    EXPECT_EQ(cameras_.removed, recorded);
    EXPECT_EQ(outcome.out,
              "removed \"Kest Camera\" for all users\nremoved \"Kest Camera 2\" for this "
              "user\nremoved \"Stage\" for all users\nremoved \"Kest Camera 8\" for all users\n");
    for (std::uint32_t camera = 1; camera <= kCameraCount; ++camera) {
        EXPECT_FALSE(ReadRecord(camera, MFVirtualCameraAccess_CurrentUser)) << camera;
        EXPECT_FALSE(ReadRecord(camera, MFVirtualCameraAccess_AllUsers)) << camera;
    }
    HKEY key = nullptr;
    // Deleting the last record has to take the parent key with it, so the open is expected to find
    // nothing.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Kest Camera", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND)
        << "the product's key outlived its last record";
    // Set only if the open succeeded against expectation; the handle is then closed, although the
    // test has already failed.
    if (key)
        RegCloseKey(key);

    // Emptied so that the second run, now without any record, is judged by its own calls.
    cameras_.removed.clear();
    outcome = RunCommand({L"remove", L"--all"}, cameras_);
    EXPECT_EQ(outcome.exitCode, kSuccess);
    // A single call is expected: the fallback to the default identity applies to camera 1 for this
    // user, and cameras 2 to 8 are not tried.
    EXPECT_EQ(cameras_.removed,
              (std::vector<CameraIdentity>{{1, L"Kest Camera", MFVirtualCameraLifetime_System,
                                            MFVirtualCameraAccess_CurrentUser}}));
}

// A camera with no record gets the answer camera 1 always had: the camera as add makes it by
// default is removed, and the system says whether there was one.
TEST_F(KestVcamCommands, RemovingAnUnrecordedCameraTriesItsDefault) {
    const CameraIdentity kept{1, L"Kest Camera", MFVirtualCameraLifetime_System,
                              MFVirtualCameraAccess_CurrentUser};
    // A record under another number is there to show that it is neither used for camera 3 nor
    // deleted along with it.
    ASSERT_EQ(WriteRecord(kept), ERROR_SUCCESS);
    const Outcome outcome = RunCommand({L"remove", L"--camera", L"3"}, cameras_);
    EXPECT_EQ(outcome.exitCode, kSuccess);
    EXPECT_EQ(outcome.out, "removed \"Kest Camera 3\" for this user\n");
    // Number and default name come from the command line alone, with the access and lifetime that
    // a plain add would use.
    EXPECT_EQ(cameras_.removed,
              (std::vector<CameraIdentity>{{3, L"Kest Camera 3", MFVirtualCameraLifetime_System,
                                            MFVirtualCameraAccess_CurrentUser}}));
    // Camera 1's record has to be unchanged in every field, not just present.
    EXPECT_EQ(ReadRecord(1, MFVirtualCameraAccess_CurrentUser), kept);
}

}  // namespace
}  // namespace velmora::kest::vcam
