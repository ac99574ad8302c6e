// The built library registered and unregistered by the system's own tools, as an installer
// does it: regsvr32 loads the DLL and calls its exports; reg query reads the result back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/registration.h"
#include "tests/registration/registry_test_support.h"

namespace velmora::kest::camera::testing {
namespace {

// Takes the built library through a full registration round trip using child processes. regsvr32
// registers it, the stored values are read back both directly and through reg.exe, then regsvr32
// /u removes it and both routes must find the key gone. RunProgram starts each program with a pipe
// as its output and returns the text and exit code. Its handles sit in ScopedHandle, which closes
// a non-null handle on destruction and cannot be copied, so no handle is closed twice.
class ScopedHandle {
  public:
    ScopedHandle() = default;
    ~ScopedHandle() {
        if (handle != nullptr)
            CloseHandle(handle);
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    // Closes the handle before the scope ends and nulls it, so the destructor does not close it
    // again.
    void Reset() {
        if (handle != nullptr)
            CloseHandle(handle);
        handle = nullptr;
    }
    // Public so that CreatePipe can write straight into it; null means there is nothing to close.
    HANDLE handle = nullptr;
};

// exitCode and output count only when started is true; RunProgram sets it last, after the program
// has ended.
struct ProgramRun {
    bool started = false;
    DWORD exitCode = 0;
    std::string output;
};

// Runs a program of the prefix under the same Wine server and collects what it prints.
ProgramRun RunProgram(std::wstring commandLine) {
    ProgramRun run;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    ScopedHandle readEnd;
    ScopedHandle writeEnd;
    if (!CreatePipe(&readEnd.handle, &writeEnd.handle, &inheritable, 0))
        return run;
    // Both ends were created inheritable, but the child needs only the write end, so the read end
    // is taken out of inheritance.
    SetHandleInformation(readEnd.handle, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd.handle;
    startup.hStdError = writeEnd.handle;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the by-value string and data(). Handle
    // inheritance must be on for the child to receive the pipe.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process))
        return run;
    ScopedHandle processHandle;
    processHandle.handle = process.hProcess;
    CloseHandle(process.hThread);
    writeEnd.Reset();  // so the read below ends when the program exits
    char chunk[4096];
    DWORD got = 0;
    // Drains the pipe before waiting: a child that fills the pipe blocks until someone reads, so
    // waiting first could hang for ever.
    while (ReadFile(readEnd.handle, chunk, sizeof chunk, &got, nullptr) && got > 0)
        run.output.append(chunk, got);
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    run.started = true;
    return run;
}

std::wstring LibraryBesideThisProgram() {
    // Room for the longest path Windows allows, so the name is not cut short.
    std::vector<WCHAR> buffer(32768, 0);
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    std::wstring path(buffer.data(), length);
    return path.substr(0, path.find_last_of(L'\\') + 1) + KEST_WIDE(KEST_CAMERA_LIBRARY_NAME);
}

// Cuts each wide character down to one char, so only ASCII text comes through unchanged.
std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

class Regsvr32Test : public RegistryTest {};

TEST_F(Regsvr32Test, RegistersAndUnregistersTheBuiltLibrary) {
    const std::wstring library = LibraryBesideThisProgram();
    ASSERT_NE(GetFileAttributesW(library.c_str()), INVALID_FILE_ATTRIBUTES)
        << Narrow(library) << " is not beside the test program";

    // The quotes keep a path with spaces together as one argument.
    const ProgramRun registered = RunProgram(L"regsvr32.exe /s \"" + library + L"\"");
    ASSERT_TRUE(registered.started);
    EXPECT_EQ(registered.exitCode, 0u) << registered.output;

    // The path the library found for itself is the file regsvr32 loaded.
    StoredValue path;
    // A null value name reads the key's default value.
    ASSERT_EQ(ReadValue(HKEY_LOCAL_MACHINE, CameraSourceServerKeyPath, nullptr, path), 0);
    EXPECT_EQ(path.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(path.bytes, StringBytes(library));
    StoredValue name;
    ASSERT_EQ(ReadValue(HKEY_LOCAL_MACHINE, CameraSourceKeyPath, nullptr, name), 0);
    EXPECT_EQ(name.bytes, StringBytes(L"Kest Camera Source"));

    const std::wstring serverKey = std::wstring(L"HKLM\\") + CameraSourceServerKeyPath;
    const ProgramRun threading =
        RunProgram(L"reg.exe query \"" + serverKey + L"\" /v ThreadingModel");
    ASSERT_TRUE(threading.started);
    EXPECT_EQ(threading.exitCode, 0u) << threading.output;
    EXPECT_NE(threading.output.find("REG_SZ"), std::string::npos) << threading.output;
    EXPECT_NE(threading.output.find("Both"), std::string::npos) << threading.output;
    const ProgramRun defaultValue = RunProgram(L"reg.exe query \"" + serverKey + L"\" /ve");
    EXPECT_EQ(defaultValue.exitCode, 0u) << defaultValue.output;
    EXPECT_NE(defaultValue.output.find(Narrow(library)), std::string::npos) << defaultValue.output;

    const ProgramRun unregistered = RunProgram(L"regsvr32.exe /s /u \"" + library + L"\"");
    ASSERT_TRUE(unregistered.started);
    EXPECT_EQ(unregistered.exitCode, 0u) << unregistered.output;
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CameraSourceKeyPath));
    const ProgramRun gone =
        RunProgram(L"reg.exe query \"HKLM\\" + std::wstring(CameraSourceKeyPath) + L"\"");
    // A program that never started leaves exitCode at 0, so this check fails in that case too.
    EXPECT_NE(gone.exitCode, 0u) << gone.output;
}

}  // namespace
}  // namespace velmora::kest::camera::testing
