// What registration relies on of the registry, held on both targets: the portable
// stand-in on Linux, Wine's registry on windows.
#include <gtest/gtest.h>

#include <vector>

#include "tests/server/registry_test_support.h"

namespace velmora::kest::camera::testing {
namespace {

// Pins down registry behaviour for creation, names, stored bytes, size queries, access rights and
// tree deletion. The same expectations run on both targets, so a difference between the two
// registries shows up as a failure on one of them. Tests place their keys below ScratchKey by way
// of Key, and use WriteString, ReadValue and KeyExists where the raw call is not the point.
// Handles a test opens directly are closed by that test.
class RegistryContractTest : public RegistryTest {
  protected:
    // The separator is added here, so the relative path must not begin with a backslash.
    WideString Key(const WCHAR* relative) const {
        return ScratchKey() + KEST_WIDE("\\") + relative;
    }
    // On success the caller owns the handle and must close it. The default access allows both
    // reading and writing.
    LONG Create(const WideString& path, HKEY& key, DWORD* disposition = nullptr,
                REGSAM access = KEY_WRITE | KEY_READ) {
        return RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                               REG_OPTION_NON_VOLATILE, access, nullptr, &key, disposition);
    }
};

TEST_F(RegistryContractTest, CreateMakesAMissingKeyAndOpensAnExistingOne) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // One call creates the missing parents as well. The disposition speaks of the last key in the
    // path, so the same call reports an opened key the second time.
    ASSERT_EQ(Create(Key(KEST_WIDE("One\\Two")), key, &disposition), 0);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegCloseKey(key), 0);
    ASSERT_EQ(Create(Key(KEST_WIDE("One\\Two")), key, &disposition), 0);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(RegCloseKey(key), 0);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, Key(KEST_WIDE("One")).c_str()));
}

TEST_F(RegistryContractTest, KeyAndValueNamesIgnoreCase) {
    ASSERT_TRUE(WriteString(HKEY_LOCAL_MACHINE, Key(KEST_WIDE("MiXed\\Case")).c_str(),
                            KEST_WIDE("ValueName"), KEST_WIDE("first")));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, Key(KEST_WIDE("mixed\\CASE")).c_str()));
    // Differs from the first write only in case, so it must replace that value; the read below
    // would otherwise find "first" or nothing.
    ASSERT_TRUE(WriteString(HKEY_LOCAL_MACHINE, Key(KEST_WIDE("MIXED\\case")).c_str(),
                            KEST_WIDE("VALUENAME"), KEST_WIDE("second")));
    StoredValue value;
    ASSERT_EQ(ReadValue(HKEY_LOCAL_MACHINE, Key(KEST_WIDE("mixed\\case")).c_str(),
                        KEST_WIDE("valuename"), value),
              0);
    EXPECT_EQ(value.bytes, StringBytes(KEST_WIDE("second")));
}

TEST_F(RegistryContractTest, ValuesKeepExactlyTheBytesAndTypePassed) {
    HKEY key = nullptr;
    ASSERT_EQ(Create(Key(KEST_WIDE("Bytes")), key), 0);
    // No NUL, and an odd count: REG_SZ data is stored as given, not as a string.
    const BYTE odd[] = {'a', 0, 'b'};
    // Stored in the machine's byte order: on a little-endian target the bytes read back are 4, 3,
    // 2, 1.
    const DWORD number = 0x01020304;
    EXPECT_EQ(RegSetValueExW(key, KEST_WIDE("Odd"), 0, REG_SZ, odd, sizeof odd), 0);
    EXPECT_EQ(RegSetValueExW(key, KEST_WIDE("Number"), 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&number), sizeof number),
              0);
    // A null pointer is fine when the size is 0. The value then exists with a type and no bytes,
    // which is different from a missing value.
    EXPECT_EQ(RegSetValueExW(key, KEST_WIDE("Empty"), 0, REG_BINARY, nullptr, 0), 0);
    EXPECT_EQ(RegCloseKey(key), 0);

    StoredValue value;
    ASSERT_EQ(
        ReadValue(HKEY_LOCAL_MACHINE, Key(KEST_WIDE("Bytes")).c_str(), KEST_WIDE("Odd"), value), 0);
    EXPECT_EQ(value.type, REG_SZ);
    EXPECT_EQ(value.bytes, std::vector<BYTE>(odd, odd + sizeof odd));
    ASSERT_EQ(
        ReadValue(HKEY_LOCAL_MACHINE, Key(KEST_WIDE("Bytes")).c_str(), KEST_WIDE("Number"), value),
        0);
    EXPECT_EQ(value.type, REG_DWORD);
    EXPECT_EQ(value.bytes, (std::vector<BYTE>{4, 3, 2, 1}));
    // ReadValue's second query passes the data pointer of an empty vector here, which may be null,
    // and has to succeed all the same.
    ASSERT_EQ(
        ReadValue(HKEY_LOCAL_MACHINE, Key(KEST_WIDE("Bytes")).c_str(), KEST_WIDE("Empty"), value),
        0);
    EXPECT_EQ(value.type, REG_BINARY);
    EXPECT_TRUE(value.bytes.empty());
}

TEST_F(RegistryContractTest, NullAndEmptyNameBothMeanTheDefaultValue) {
    const WideString path = Key(KEST_WIDE("Default"));
    ASSERT_TRUE(WriteString(HKEY_LOCAL_MACHINE, path.c_str(), nullptr, KEST_WIDE("unnamed")));
    StoredValue value;
    ASSERT_EQ(ReadValue(HKEY_LOCAL_MACHINE, path.c_str(), KEST_WIDE(""), value), 0);
    EXPECT_EQ(value.bytes, StringBytes(KEST_WIDE("unnamed")));
    // The word "default" is an ordinary name and does not reach the unnamed value.
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, path.c_str(), KEST_WIDE("default"), value),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryContractTest, QueryReportsTheSizeAndRefusesASmallBuffer) {
    const WideString path = Key(KEST_WIDE("Sizes"));
    ASSERT_TRUE(
        WriteString(HKEY_LOCAL_MACHINE, path.c_str(), KEST_WIDE("Text"), KEST_WIDE("abcd")));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key), 0);
    DWORD type = 0;
    DWORD size = 0;
    // With a null buffer the call only reports type and size, and counts as a success. "abcd" and
    // its NUL are 5 units, so 10 bytes.
    EXPECT_EQ(RegQueryValueExW(key, KEST_WIDE("Text"), nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(size, 10u);
    BYTE small[4] = {};
    size = sizeof small;
    // The size goes in as the room available, 4, and comes out as the room needed, 10. It must be
    // set again before each query that passes a buffer.
    EXPECT_EQ(RegQueryValueExW(key, KEST_WIDE("Text"), nullptr, &type, small, &size),
              static_cast<LONG>(ERROR_MORE_DATA));
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(RegQueryValueExW(key, KEST_WIDE("Missing"), nullptr, &type, nullptr, &size),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegCloseKey(key), 0);
}

TEST_F(RegistryContractTest, MissingKeysAreNotFound) {
    HKEY key = nullptr;
    EXPECT_EQ(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, Key(KEST_WIDE("Absent")).c_str(), 0, KEY_READ, &key),
        static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // Deleting an absent tree is an error rather than a quiet success, so a caller that wants
    // repeated removal to succeed must accept this code.
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, Key(KEST_WIDE("Absent")).c_str()),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryContractTest, AKeyOpenedForReadingTakesNoValues) {
    const WideString path = Key(KEST_WIDE("ReadOnly"));
    ASSERT_TRUE(WriteString(HKEY_LOCAL_MACHINE, path.c_str(), nullptr, KEST_WIDE("x")));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key), 0);
    const BYTE data[] = {1, 0};
    // The key exists and the handle is valid; the write fails because KEY_READ does not include
    // the right to set values.
    EXPECT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, data, sizeof data),
              static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegCloseKey(key), 0);
}

TEST_F(RegistryContractTest, DeleteTreeWithoutSubkeyEmptiesTheKeyButKeepsIt) {
    const WideString path = Key(KEST_WIDE("Tree"));
    ASSERT_TRUE(WriteString(HKEY_LOCAL_MACHINE, path.c_str(), KEST_WIDE("V"), KEST_WIDE("1")));
    // Makes a subkey that has a subkey of its own, so emptying the key takes more than removing
    // its direct children.
    ASSERT_TRUE(WriteString(HKEY_LOCAL_MACHINE, (path + KEST_WIDE("\\Sub\\Sub")).c_str(), nullptr,
                            KEST_WIDE("2")));
    HKEY key = nullptr;
    ASSERT_EQ(Create(path, key), 0);
    // A null subkey means the contents of the open key: its values and subkeys go, while the key
    // itself stays and the handle can still be closed.
    EXPECT_EQ(RegDeleteTreeW(key, nullptr), 0);
    EXPECT_EQ(RegCloseKey(key), 0);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, path.c_str()));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, (path + KEST_WIDE("\\Sub")).c_str()));
    StoredValue value;
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, path.c_str(), KEST_WIDE("V"), value),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

// Characters that mean something in file paths are ordinary in registry names.
TEST_F(RegistryContractTest, NamesWithPathCharactersAreOrdinaryNames) {
    // "a%002Fb" is how "a/b" would look with its slash escaped, so an escaping that left the
    // percent sign alone would make the two names meet.
    const WCHAR* names[] = {KEST_WIDE(".."),      KEST_WIDE("."), KEST_WIDE("a/b"),
                            KEST_WIDE("a%002Fb"), KEST_WIDE("%"), KEST_WIDE("x y")};
    // Each name serves as key, value name and data at once, so a mix-up shows in what is read
    // back.
    for (const WCHAR* name : names)
        ASSERT_TRUE(WriteString(HKEY_LOCAL_MACHINE, Key(name).c_str(), name, name));
    // Each key holds only its own value: no two names met in one key.
    for (const WCHAR* name : names) {
        // Six names tried in six keys give 36 reads, of which exactly the 6 with matching names
        // may succeed.
        for (const WCHAR* other : names) {
            StoredValue value;
            const LONG result = ReadValue(HKEY_LOCAL_MACHINE, Key(name).c_str(), other, value);
            if (WideString(name) == other) {
                ASSERT_EQ(result, 0);
                EXPECT_EQ(value.bytes, StringBytes(name));
            } else {
                EXPECT_EQ(result, static_cast<LONG>(ERROR_FILE_NOT_FOUND));
            }
        }
    }
}

}  // namespace
}  // namespace velmora::kest::camera::testing
