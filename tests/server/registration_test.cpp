// Registration against the target's registry: the stand-in on portable, the Wine prefix's
// registry on windows.
#include "server/registration.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/server/registry_test_support.h"
#include "tests/support/hresult.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace velmora::kest::camera::testing {
namespace {

// Runs DllRegisterServer and DllUnregisterServer against the registry and compares what they leave
// there, down to the bytes. The expected data is built here from literals, StringBytes and
// ThisProgramPath, while the stored data comes back through ReadRegistration. Tests that need an
// earlier state plant it with WriteString before the call under test. They rely on the fixture to
// clear the camera keys around each case, so a test starts with nothing registered.
class RegistrationTest : public RegistryTest {};

// The module registration names inside a test program, found without the code under test.
WideString ThisProgramPath() {
#ifdef _WIN32
    std::vector<WCHAR> buffer(32768, 0);
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // The returned length leaves out the NUL. A failed call returns 0 and so gives an empty
    // string.
    return WideString(buffer.data(), length);
#else
    std::vector<char> buffer(4096, 0);
    // readlink writes no NUL and returns the number of bytes, so the text must be cut by that
    // count. On failure it returns -1, which has to become 0 before the cast or it would turn into
    // a huge size.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return Widen(std::string(buffer.data(), length > 0 ? static_cast<std::size_t>(length) : 0));
#endif
}

struct Registration {
    StoredValue friendlyName;
    StoredValue path;
    StoredValue threadingModel;
};

// Returns void because the ASSERT macros need it. A failed read only leaves this helper, so
// callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well. Cameras count from 1.
void ReadRegistration(Registration& registration, std::uint32_t camera = 1) {
    ASSERT_EQ(
        ReadValue(HKEY_LOCAL_MACHINE, CameraKeyPath(camera), nullptr, registration.friendlyName),
        0);
    ASSERT_EQ(
        ReadValue(HKEY_LOCAL_MACHINE, CameraServerKeyPath(camera), nullptr, registration.path), 0);
    // The threading model is the one named value of the three; the other two are the default
    // values of their keys, read with a null name.
    ASSERT_EQ(ReadValue(HKEY_LOCAL_MACHINE, CameraServerKeyPath(camera), ThreadingModelName,
                        registration.threadingModel),
              0);
}

TEST_F(RegistrationTest, KeyPathsNameTheClassBeneathTheClassesFolder) {
    // The class id is spelled out here so that a change to the constant fails the test instead of
    // passing along with it.
    EXPECT_EQ(WideString(CameraSourceKeyPath),
              KEST_WIDE("SOFTWARE\\Classes\\CLSID\\{5977AE4F-1C65-48A0-B45F-8D50B8E2A014}"));
    EXPECT_EQ(WideString(CameraSourceServerKeyPath),
              Join(CameraSourceKeyPath, KEST_WIDE("\\InprocServer32")));
}

TEST_F(RegistrationTest, EveryCameraHasTheKeysOfItsOwnClass) {
    for (std::uint32_t camera = 1; camera <= kCameraCount; ++camera) {
        // Camera numbers start at 1 and the array at 0, so camera 1 is compared with
        // kCameraClsidTexts[0].
        EXPECT_EQ(WideString(CameraKeyPath(camera)),
                  Join(KEST_WIDE("SOFTWARE\\Classes\\CLSID\\"), kCameraClsidTexts[camera - 1]))
            << "camera " << camera;
        EXPECT_EQ(WideString(CameraServerKeyPath(camera)),
                  Join(CameraKeyPath(camera), KEST_WIDE("\\InprocServer32")))
            << "camera " << camera;
    }
}

TEST_F(RegistrationTest, EveryCamerasClassGetsTheThreeValues) {
    ASSERT_HR(DllRegisterServer(), S_OK);
    // One path serves the whole loop: all classes are expected to name the same module, and they
    // share the friendly name too.
    const WideString path = ThisProgramPath();
    for (std::uint32_t camera = 1; camera <= kCameraCount; ++camera) {
        SCOPED_TRACE(::testing::Message() << "camera " << camera);
        Registration stored;
        ASSERT_NO_FATAL_FAILURE(ReadRegistration(stored, camera));
        EXPECT_EQ(stored.friendlyName.type, REG_SZ);
        EXPECT_EQ(stored.friendlyName.bytes, StringBytes(KEST_WIDE("Kest Camera Source")));
        EXPECT_EQ(stored.path.type, REG_SZ);
        EXPECT_EQ(stored.path.bytes, StringBytes(path));
        EXPECT_EQ(stored.threadingModel.type, REG_SZ);
        EXPECT_EQ(stored.threadingModel.bytes, StringBytes(KEST_WIDE("Both")));
    }
}

// Each class goes, also when only some were there.
TEST_F(RegistrationTest, UnregisteringRemovesEveryCamerasClass) {
    ASSERT_HR(DllRegisterServer(), S_OK);
    ASSERT_HR(DllUnregisterServer(), S_OK);
    for (std::uint32_t camera = 1; camera <= kCameraCount; ++camera)
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CameraKeyPath(camera))) << "camera " << camera;

    // Leaves two partial registrations: camera 3 with a server key, whose class key is created on
    // the way, and camera 8 with a class key alone. Removal has to get past the classes missing
    // before and between them and still return S_OK.
    ASSERT_TRUE(WriteString(HKEY_LOCAL_MACHINE, CameraServerKeyPath(3), nullptr, KEST_WIDE("x")));
    ASSERT_TRUE(WriteString(HKEY_LOCAL_MACHINE, CameraKeyPath(8), nullptr, KEST_WIDE("y")));
    ASSERT_HR(DllUnregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CameraKeyPath(3)));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CameraKeyPath(8)));
}

TEST_F(RegistrationTest, WritesTheThreeValuesWithTheirExactBytes) {
    ASSERT_HR(DllRegisterServer(), S_OK);
    Registration stored;
    ASSERT_NO_FATAL_FAILURE(ReadRegistration(stored));

    EXPECT_EQ(stored.friendlyName.type, REG_SZ);
    EXPECT_EQ(stored.friendlyName.bytes, StringBytes(KEST_WIDE("Kest Camera Source")));
    // 18 characters and the NUL make 19 units of two bytes, 38 in all.
    EXPECT_EQ(stored.friendlyName.bytes.size(), 38u);

    const WideString path = ThisProgramPath();
    // An empty path means the lookup in this test failed, so there is nothing to compare with.
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(stored.path.type, REG_SZ);
    EXPECT_EQ(stored.path.bytes, StringBytes(path));
    // The stored size counts the NUL: a path of 20 characters takes 42 bytes.
    EXPECT_EQ(stored.path.bytes.size(), (path.size() + 1) * 2);

    EXPECT_EQ(stored.threadingModel.type, REG_SZ);
    EXPECT_EQ(stored.threadingModel.bytes, StringBytes(KEST_WIDE("Both")));
    EXPECT_EQ(stored.threadingModel.bytes.size(), 10u);
}

TEST_F(RegistrationTest, RegisteringTwiceGivesTheSameData) {
    ASSERT_HR(DllRegisterServer(), S_OK);
    Registration first;
    ASSERT_NO_FATAL_FAILURE(ReadRegistration(first));
    // The second call meets existing keys and values and has to succeed over them.
    ASSERT_HR(DllRegisterServer(), S_OK);
    Registration second;
    ASSERT_NO_FATAL_FAILURE(ReadRegistration(second));
    EXPECT_EQ(second.friendlyName.bytes, first.friendlyName.bytes);
    EXPECT_EQ(second.path.bytes, first.path.bytes);
    EXPECT_EQ(second.threadingModel.bytes, first.threadingModel.bytes);
}

TEST_F(RegistrationTest, ReplacesItsOwnValuesAndLeavesOthersInPlace) {
    const WideString extraKey = Join(CameraSourceServerKeyPath, KEST_WIDE("\\Extra"));
    // Plants both kinds of data: a default value and a threading model that registration must
    // overwrite, and a foreign value and a subkey that it must not touch. Deleting and rebuilding
    // the key would fail this test.
    ASSERT_TRUE(WriteString(HKEY_LOCAL_MACHINE, CameraSourceKeyPath, nullptr, KEST_WIDE("Old")));
    ASSERT_TRUE(WriteString(HKEY_LOCAL_MACHINE, CameraSourceKeyPath, KEST_WIDE("Foreign"),
                            KEST_WIDE("kept")));
    ASSERT_TRUE(WriteString(HKEY_LOCAL_MACHINE, extraKey.c_str(), nullptr, KEST_WIDE("deep")));
    ASSERT_TRUE(WriteString(HKEY_LOCAL_MACHINE, CameraSourceServerKeyPath, ThreadingModelName,
                            KEST_WIDE("Apartment")));

    ASSERT_HR(DllRegisterServer(), S_OK);

    Registration stored;
    ASSERT_NO_FATAL_FAILURE(ReadRegistration(stored));
    EXPECT_EQ(stored.friendlyName.bytes, StringBytes(KEST_WIDE("Kest Camera Source")));
    EXPECT_EQ(stored.threadingModel.bytes, StringBytes(KEST_WIDE("Both")));
    StoredValue foreign;
    ASSERT_EQ(ReadValue(HKEY_LOCAL_MACHINE, CameraSourceKeyPath, KEST_WIDE("Foreign"), foreign), 0);
    EXPECT_EQ(foreign.bytes, StringBytes(KEST_WIDE("kept")));
    StoredValue deep;
    ASSERT_EQ(ReadValue(HKEY_LOCAL_MACHINE, extraKey.c_str(), nullptr, deep), 0);
    EXPECT_EQ(deep.bytes, StringBytes(KEST_WIDE("deep")));
}

TEST_F(RegistrationTest, UnregisteringWithNothingRegisteredAndTwiceSucceeds) {
    // Confirms the precondition, since a leftover key would make the next call an ordinary
    // removal.
    ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CameraSourceKeyPath));
    EXPECT_HR(DllUnregisterServer(), S_OK);
    ASSERT_HR(DllRegisterServer(), S_OK);
    EXPECT_HR(DllUnregisterServer(), S_OK);
    EXPECT_HR(DllUnregisterServer(), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CameraSourceKeyPath));
}

TEST_F(RegistrationTest, UnregisteringRemovesValuesAndSubkeysWrittenByOthers) {
    ASSERT_HR(DllRegisterServer(), S_OK);
    // Creating this path also makes the Deep key in between, so the server key has nested subkeys
    // and removal must work through the whole tree.
    const WideString deeper = Join(CameraSourceServerKeyPath, KEST_WIDE("\\Deep\\Deeper"));
    const WideString sibling = Join(CameraSourceKeyPath, KEST_WIDE("\\Other"));
    ASSERT_TRUE(
        WriteString(HKEY_LOCAL_MACHINE, CameraSourceKeyPath, KEST_WIDE("Foreign"), KEST_WIDE("x")));
    ASSERT_TRUE(
        WriteString(HKEY_LOCAL_MACHINE, deeper.c_str(), KEST_WIDE("Value"), KEST_WIDE("y")));
    ASSERT_TRUE(WriteString(HKEY_LOCAL_MACHINE, sibling.c_str(), nullptr, KEST_WIDE("z")));

    ASSERT_HR(DllUnregisterServer(), S_OK);

    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CameraSourceKeyPath));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, deeper.c_str()));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, sibling.c_str()));
    // Only the class's own key goes; the folder of all classes stays.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, KEST_WIDE("SOFTWARE\\Classes\\CLSID")));
}

}  // namespace
}  // namespace velmora::kest::camera::testing
