// The built library registered and unregistered by the system's own tools, as an installer
// does it: regsvr32 loads the DLL and calls its exports; reg query reads the result back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/registration.h"
#include "tests/server/registry_test_support.h"
#include "tests/support/child_process.h"

namespace velmora::kest::camera::testing {
namespace {

std::wstring LibraryBesideThisProgram() {
    std::vector<WCHAR> buffer(32768, 0);
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    std::wstring path(buffer.data(), length);
    return path.substr(0, path.find_last_of(L'\\') + 1) + KEST_WIDE(KEST_CAMERA_LIBRARY_NAME);
}

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// A program of the prefix under the same Wine server, found as the system finds it, with
// what it prints on both streams.
ChildResult RunSystemProgram(const std::string& program,
                             const std::vector<std::string>& arguments) {
    return RunChild(program, arguments, ChildOutput::Merged);
}

class Regsvr32Test : public RegistryTest {};

TEST_F(Regsvr32Test, RegistersAndUnregistersTheBuiltLibrary) {
    const std::wstring library = LibraryBesideThisProgram();
    ASSERT_NE(GetFileAttributesW(library.c_str()), INVALID_FILE_ATTRIBUTES)
        << Narrow(library) << " is not beside the test program";

    const ChildResult registered = RunSystemProgram("regsvr32.exe", {"/s", Narrow(library)});
    ASSERT_TRUE(registered.started);
    EXPECT_EQ(registered.exitCode, 0) << registered.output;

    // The path the library found for itself is the file regsvr32 loaded.
    StoredValue path;
    ASSERT_EQ(ReadValue(HKEY_LOCAL_MACHINE, CameraSourceServerKeyPath, nullptr, path), 0);
    EXPECT_EQ(path.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(path.bytes, StringBytes(library));
    StoredValue name;
    ASSERT_EQ(ReadValue(HKEY_LOCAL_MACHINE, CameraSourceKeyPath, nullptr, name), 0);
    EXPECT_EQ(name.bytes, StringBytes(L"Kest Camera Source"));

    const std::string serverKey = "HKLM\\" + Narrow(CameraSourceServerKeyPath);
    const ChildResult threading =
        RunSystemProgram("reg.exe", {"query", serverKey, "/v", "ThreadingModel"});
    ASSERT_TRUE(threading.started);
    EXPECT_EQ(threading.exitCode, 0) << threading.output;
    EXPECT_NE(threading.output.find("REG_SZ"), std::string::npos) << threading.output;
    EXPECT_NE(threading.output.find("Both"), std::string::npos) << threading.output;
    const ChildResult defaultValue = RunSystemProgram("reg.exe", {"query", serverKey, "/ve"});
    EXPECT_EQ(defaultValue.exitCode, 0) << defaultValue.output;
    EXPECT_NE(defaultValue.output.find(Narrow(library)), std::string::npos) << defaultValue.output;

    const ChildResult unregistered =
        RunSystemProgram("regsvr32.exe", {"/s", "/u", Narrow(library)});
    ASSERT_TRUE(unregistered.started);
    EXPECT_EQ(unregistered.exitCode, 0) << unregistered.output;
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CameraSourceKeyPath));
    const ChildResult gone =
        RunSystemProgram("reg.exe", {"query", "HKLM\\" + Narrow(CameraSourceKeyPath)});
    ASSERT_TRUE(gone.started);
    EXPECT_NE(gone.exitCode, 0) << gone.output;
}

}  // namespace
}  // namespace velmora::kest::camera::testing
