// The built libKestCamera.so, loaded from a folder with a non-ASCII name, registers the
// path of its own file: the load hook, the loader's module path and UTF-8 to UTF-16 meet.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/portable/testing.h"
#include "platform/portable/utf16_from_utf8.h"
#include "server/registration.h"
#include "tests/server/registry_test_support.h"
#include "tests/support/hresult.h"

namespace velmora::kest::camera::testing {
namespace {

namespace seams = velmora::kest::portable::testing;

using Export = HRESULT (*)();

class LibraryRegistrationTest : public RegistryTest {
  protected:
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        RegistryTest::TearDown();
    }
};

TEST_F(LibraryRegistrationTest, TheLoadedLibraryRegistersItsOwnFile) {
    const std::string folder = rootParent_ + "/K\xC3\xA4mera \xF0\x9F\x93\xB7";
    const std::string copy = folder + "/libKestCamera.so";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    std::filesystem::copy_file(KEST_CAMERA_LIBRARY_PATH, copy);
    // The library keeps its own copy of the layer, which finds its default root here.
    setenv("XDG_CONFIG_HOME", (rootParent_ + "/config").c_str(), 1);

    // Never closed: the library's process-lifetime tables must stay mapped and reachable.
    void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto registerServer = reinterpret_cast<Export>(dlsym(library, "DllRegisterServer"));
    const auto unregisterServer = reinterpret_cast<Export>(dlsym(library, "DllUnregisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_NE(unregisterServer, nullptr);

    ASSERT_HR(registerServer(), S_OK);
    seams::SetRegistryRoot(rootParent_ + "/config/kest-camera/registry");
    std::u16string expected;
    ASSERT_TRUE(velmora::kest::portable::Utf16FromUtf8(copy, expected));
    StoredValue path;
    ASSERT_EQ(ReadValue(HKEY_LOCAL_MACHINE, CameraSourceServerKeyPath, nullptr, path), 0);
    EXPECT_EQ(path.bytes, StringBytes(expected))
        << "the path of the program instead means the library's load hook never recorded "
           "ModuleHandle";
    StoredValue threading;
    ASSERT_EQ(
        ReadValue(HKEY_LOCAL_MACHINE, CameraSourceServerKeyPath, ThreadingModelName, threading), 0);
    EXPECT_EQ(threading.bytes, StringBytes(u"Both"));

    EXPECT_HR(unregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CameraSourceKeyPath));
}

}  // namespace
}  // namespace velmora::kest::camera::testing
