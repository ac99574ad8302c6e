// The portable registry's own promises: names never leave the root folder, every call can
// be made to fail, and handles it did not hand out are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/portable/testing.h"
#include "tests/server/registry_test_support.h"

namespace velmora::kest::camera::testing {
namespace {

namespace seams = velmora::kest::portable::testing;

// Checks promises of the portable registry alone, which keeps its keys in a folder tree beneath a
// root that the fixture sets. Key and value names become file names, so the tests look for names
// that break out of the root, grow too long or are empty. Others cover stale handles, planned
// faults and the choice of the default root. Faults and the root are set through seams and reach
// beyond one call, so tests reset them or leave that to TearDown.
class RegistryPortableTest : public RegistryTest {};

TEST_F(RegistryPortableTest, NamesThatLookLikePathsStayInsideTheRoot) {
    const WCHAR* keys[] = {KEST_WIDE("..\\..\\..\\escaped"), KEST_WIDE("../../escaped"),
                           KEST_WIDE("/tmp/escaped"), KEST_WIDE("..%002F..%002Fescaped"),
                           KEST_WIDE("values\\default")};
    for (const WCHAR* key : keys) {
        SCOPED_TRACE(&key - keys);
        ASSERT_TRUE(WriteString(HKEY_LOCAL_MACHINE, key, KEST_WIDE("../../../escaped-value"),
                                KEST_WIDE("x")));
        ASSERT_TRUE(
            WriteString(HKEY_LOCAL_MACHINE, key, KEST_WIDE("/tmp/escaped-value"), KEST_WIDE("y")));
    }
    // Must match the folder name that SetUp gives the root inside rootParent_.
    const std::filesystem::path root = std::filesystem::path(rootParent_) / "registry";
    std::size_t entries = 0;
    // A name that climbed out by one level would appear here as a second entry beside the root.
    for (const auto& entry : std::filesystem::directory_iterator(rootParent_)) {
        EXPECT_EQ(entry.path(), root);
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        EXPECT_FALSE(entry.is_symlink()) << entry.path();
        const std::string name = entry.path().filename().string();
        // No stored name may hold a dot at all, which rules out "." and ".." and also means the
        // registry's own files cannot have extensions.
        EXPECT_EQ(name.find('.'), std::string::npos) << entry.path();
    }
    // "..\..\..\escaped" is three keys named ".." and one below them, as on Windows.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, KEST_WIDE("..\\..")));
    // Had ".." been resolved as a parent folder, the key could have ended up directly beneath the
    // root.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, KEST_WIDE("escaped")));
}

TEST_F(RegistryPortableTest, NamesTooLongForAFileNameAreRefused) {
    // Plain letters take one place each, so 255 of them just reach the usual limit for a file name
    // on Linux.
    const WideString fits(255, u'K');
    const WideString tooLong(256, u'K');
    // Outside the safe alphabet, one character takes five places in the file name.
    const WideString tooLongEscaped(52, u'.');
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, fits.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE, nullptr, &key, nullptr),
              0);
    EXPECT_EQ(RegCloseKey(key), 0);
    // Both are past 255 places: the first has 256 letters, and the second has 52 dots at five
    // places each, which makes 260.
    for (const WideString& name : {tooLong, tooLongEscaped}) {
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, name.c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr),
                  static_cast<LONG>(ERROR_FILENAME_EXCED_RANGE));
        // In the first round the variable still holds the handle closed above, so this shows that
        // the refused call itself sets it to null.
        EXPECT_EQ(key, nullptr);
    }
}

TEST_F(RegistryPortableTest, EmptyNamesInsideAPathAreRefused) {
    // A leading, a trailing and a doubled separator each leave an empty name in the path.
    for (const WCHAR* path : {KEST_WIDE("\\Lead"), KEST_WIDE("Trail\\"), KEST_WIDE("A\\\\B")}) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_WRITE, nullptr, &key, nullptr),
                  static_cast<LONG>(ERROR_INVALID_PARAMETER));
    }
}

TEST_F(RegistryPortableTest, HandlesNotHandedOutAreRefused) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, KEST_WIDE("Closed"), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr),
              0);
    ASSERT_EQ(RegCloseKey(key), 0);
    const BYTE data[] = {0, 0};
    BYTE foreign[16] = {};
    // One handle was valid until its close, and no key is opened since, so its value cannot have
    // been given out again. The other is the address of a local array that never was a handle.
    for (HKEY stale : {key, reinterpret_cast<HKEY>(foreign)}) {
        EXPECT_EQ(RegCloseKey(stale), static_cast<LONG>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(RegSetValueExW(stale, nullptr, 0, REG_SZ, data, sizeof data),
                  static_cast<LONG>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(RegDeleteTreeW(stale, nullptr), static_cast<LONG>(ERROR_INVALID_HANDLE));
    }
}

TEST_F(RegistryPortableTest, AKeyDeletedWhileOpenAnswersKeyDeleted) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, KEST_WIDE("Doomed"), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr),
              0);
    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, KEST_WIDE("Doomed")), 0);
    const BYTE data[] = {0, 0};
    // The handle is still known, so the answer is not ERROR_INVALID_HANDLE. The write must not
    // bring the key back, and the handle still has to be closed.
    EXPECT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, data, sizeof data),
              static_cast<LONG>(ERROR_KEY_DELETED));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, KEST_WIDE("Doomed")));
    EXPECT_EQ(RegCloseKey(key), 0);
}

TEST_F(RegistryPortableTest, EveryCallCanBeMadeToFail) {
    ASSERT_TRUE(WriteString(HKEY_LOCAL_MACHINE, KEST_WIDE("Faults"), nullptr, KEST_WIDE("v")));
    HKEY key = nullptr;
    // Full access lets this one handle serve the set, query and close entries of the table.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, KEST_WIDE("Faults"), 0, KEY_ALL_ACCESS, &key), 0);
    const BYTE data[] = {0, 0};
    DWORD size = 0;
    HKEY made = nullptr;
    // The lambdas capture nothing, so they convert to a plain function pointer and get what they
    // need as arguments. They share one signature, and each uses only its part of it.
    const struct {
        const char* operation;
        LONG (*call)(HKEY, const BYTE*, DWORD*, HKEY*);
    } calls[] = {
        {"RegCreateKeyExW",
         [](HKEY, const BYTE*, DWORD*, HKEY* out) {
             return RegCreateKeyExW(HKEY_LOCAL_MACHINE, KEST_WIDE("Faults"), 0, nullptr,
                                    REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, out, nullptr);
         }},
        {"RegOpenKeyExW",
         [](HKEY, const BYTE*, DWORD*, HKEY* out) {
             return RegOpenKeyExW(HKEY_LOCAL_MACHINE, KEST_WIDE("Faults"), 0, KEY_READ, out);
         }},
        {"RegSetValueExW", [](HKEY k, const BYTE* bytes, DWORD*,
                              HKEY*) { return RegSetValueExW(k, nullptr, 0, REG_SZ, bytes, 2); }},
        {"RegQueryValueExW",
         [](HKEY k, const BYTE*, DWORD* bytes, HKEY*) {
             return RegQueryValueExW(k, nullptr, nullptr, nullptr, nullptr, bytes);
         }},
        {"RegDeleteTreeW",
         [](HKEY, const BYTE*, DWORD*, HKEY*) {
             return RegDeleteTreeW(HKEY_LOCAL_MACHINE, KEST_WIDE("Faults"));
         }},
        {"RegCloseKey", [](HKEY k, const BYTE*, DWORD*, HKEY*) { return RegCloseKey(k); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.operation);
        // Clearing first drops the previous round's plan and must come before the new one is set.
        seams::ResetFaults();
        // The fault is planned as an HRESULT, but the registry call returns the Win32 code inside
        // it: 0x80070070 comes back as 112, ERROR_DISK_FULL.
        seams::FailCall(c.operation, 1, HRESULT_FROM_WIN32(ERROR_DISK_FULL));
        EXPECT_EQ(c.call(key, data, &size, &made), static_cast<LONG>(ERROR_DISK_FULL));
        EXPECT_EQ(seams::CallCount(c.operation), 1u);
    }
    seams::ResetFaults();
    // The failed close left the key open and nothing else was changed.
    StoredValue value;
    ASSERT_EQ(ReadValue(HKEY_LOCAL_MACHINE, KEST_WIDE("Faults"), nullptr, value), 0);
    EXPECT_EQ(value.bytes, StringBytes(KEST_WIDE("v")));
    EXPECT_EQ(RegCloseKey(key), 0);
}

// The environment is the test process's own; each case runs in a process of its own.
class EnvironmentVariable {
  public:
    // Keeps the name as a pointer, so it must outlive the object, as string literals do. The old
    // value is copied because setenv may change the storage getenv points to. had_ tells an unset
    // variable from an empty one, and a null value unsets the variable.
    EnvironmentVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        had_ = std::getenv(name) != nullptr;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentVariable() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST_F(RegistryPortableTest, DefaultRootIsInTheUsersConfigurationFolder) {
    // Gives up the root chosen by SetUp, so that RegistryRoot works out its default from the
    // environment.
    seams::SetRegistryRoot("");
    {
        EnvironmentVariable config("XDG_CONFIG_HOME", "/home/someone/settings");
        EXPECT_EQ(seams::RegistryRoot(), "/home/someone/settings/kest-camera/registry");
    }
    {
        // Relative values are to be ignored by the base directory rules.
        EnvironmentVariable config("XDG_CONFIG_HOME", "relative");
        // Needed because the relative setting is passed over and the default then falls back to
        // .config beneath HOME.
        EnvironmentVariable home("HOME", "/home/someone");
        EXPECT_EQ(seams::RegistryRoot(), "/home/someone/.config/kest-camera/registry");
    }
    // A root set explicitly takes the place of the default again.
    seams::SetRegistryRoot(rootParent_ + "/chosen");
    EXPECT_EQ(seams::RegistryRoot(), rootParent_ + "/chosen");
}

}  // namespace
}  // namespace velmora::kest::camera::testing
