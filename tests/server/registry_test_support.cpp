/*
 * Wraps the platform's registry calls in helpers that open a key, do one thing and close it again,
 * and gives each test case a clean registry. On portable, SetUp points the registry at a root
 * inside a new temporary folder, which TearDown removes. On windows the registry outlives the
 * test, so the camera keys and the scratch key are deleted on both sides of a case.
 */
#include "tests/server/registry_test_support.h"

#include "server/registration.h"
#include "tests/support/object_names.h"

#ifndef _WIN32
#include <cstdlib>
#include <filesystem>

#include "platform/portable/testing.h"
#endif

namespace velmora::kest::camera::testing {
namespace {

class OpenKey {
  public:
    // Closes the key on each way out of a helper; the handle is still null when the open failed.
    ~OpenKey() {
        if (key != nullptr)
            RegCloseKey(key);
    }
    HKEY key = nullptr;
};

}  // namespace

LONG ReadValue(HKEY root, const WCHAR* keyPath, const WCHAR* name, StoredValue& value) {
    OpenKey open;
    if (LONG result = RegOpenKeyExW(root, keyPath, 0, KEY_READ, &open.key); result != 0)
        return result;
    DWORD size = 0;
    if (LONG result = RegQueryValueExW(open.key, name, nullptr, &value.type, nullptr, &size);
        result != 0)
        return result;
    // The filler is not zero, so bytes the second query failed to write do not pass for a NUL.
    value.bytes.assign(size, 0xCD);
    return RegQueryValueExW(open.key, name, nullptr, &value.type, value.bytes.data(), &size);
}

bool KeyExists(HKEY root, const WCHAR* keyPath) {
    OpenKey open;
    return RegOpenKeyExW(root, keyPath, 0, KEY_READ, &open.key) == 0;
}

bool WriteString(HKEY root, const WCHAR* keyPath, const WCHAR* name, const WideString& text) {
    OpenKey open;
    if (RegCreateKeyExW(root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        &open.key, nullptr) != 0)
        return false;
    const std::vector<BYTE> bytes = StringBytes(text);
    return RegSetValueExW(open.key, name, 0, REG_SZ, bytes.data(),
                          static_cast<DWORD>(bytes.size())) == 0;
}

std::vector<BYTE> StringBytes(const WideString& text) {
    const auto* begin = reinterpret_cast<const BYTE*>(text.c_str());
    // A text of one character gives (1 + 1) * 2 = 4 bytes.
    return std::vector<BYTE>(begin, begin + (text.size() + 1) * sizeof(WCHAR));
}

WideString Widen(const std::string& ascii) {
    // Copies each char into one WCHAR without decoding, so it is right for ASCII only.
    return WideString(ascii.begin(), ascii.end());
}

WideString Join(const WCHAR* first, const WCHAR* second) {
    return WideString(first) + second;
}

WideString RegistryTest::ScratchKey() const {
    return Widen("SOFTWARE\\KestCameraTests\\" + std::to_string(ProcessId()));
}

void RegistryTest::SetUp() {
#ifdef _WIN32
    // Results are ignored because a missing key is the normal case.
    for (std::uint32_t camera = 1; camera <= kCameraCount; ++camera)
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, CameraKeyPath(camera));
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, ScratchKey().c_str());
#else
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary != nullptr ? temporary : "/tmp") + "/kest-registry-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    rootParent_ = pattern;
    portable::testing::SetRegistryRoot(rootParent_ + "/registry");
    portable::testing::ResetFaults();
    portable::testing::ClearModulePath();
#endif
}

void RegistryTest::TearDown() {
#ifdef _WIN32
    for (std::uint32_t camera = 1; camera <= kCameraCount; ++camera)
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, CameraKeyPath(camera));
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, ScratchKey().c_str());
#else
    portable::testing::ResetFaults();
    portable::testing::ClearModulePath();
    portable::testing::SetRegistryRoot("");
    std::error_code ignored;
    // Still empty when mkdtemp failed, since TearDown runs after a failed SetUp too.
    if (!rootParent_.empty()) {
        std::filesystem::permissions(rootParent_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(rootParent_, ignored);
    }
#endif
}

}  // namespace velmora::kest::camera::testing
