// kest-vcam on a system without the virtual-camera API (Wine, older Windows): one clear
// line and a non-zero exit, whatever the command. (Text-mode output ends lines in CR LF.)
#include <gtest/gtest.h>

#include <string>

#include "platform/api.h"

namespace {

struct Outcome {
    DWORD exitCode = 0;
    std::string output;
};

// Runs kest-vcam with `arguments`, capturing what it prints on both streams.
Outcome RunTool(const std::wstring& arguments) {
    Outcome outcome;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" KEST_VCAM_PATH L"\" " + arguments;
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    EXPECT_TRUE(started) << "could not start kest-vcam";
    if (started) {
        char buffer[512];
        DWORD read = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0) {
            outcome.output.append(buffer, read);
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &outcome.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    return outcome;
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
    for (const wchar_t* command : {L"status", L"add", L"remove", L"add --all-users"}) {
        const Outcome outcome = RunTool(command);
        EXPECT_EQ(outcome.exitCode, 3u) << "kest-vcam " << std::string(command, command + 3);
        EXPECT_EQ(outcome.output,
                  "kest-vcam: this system has no virtual camera support (MFCreateVirtualCamera "
                  "needs Windows 11, build 22000 or later)\r\n");
    }
}

TEST(KestVcam, UsageErrorsComeFirst) {
    for (const wchar_t* arguments : {L"", L"start", L"add --everyone", L"add --all-users x"}) {
        const Outcome outcome = RunTool(arguments);
        EXPECT_EQ(outcome.exitCode, 2u);
        EXPECT_EQ(outcome.output, "usage: kest-vcam add|remove|status [--all-users]\r\n");
    }
}

}  // namespace
