// What every registration test needs: a registry of its own for the test case, and the
// registry read back through the platform's own calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/api.h"

namespace velmora::kest::camera::testing {

using WideString = std::basic_string<WCHAR>;

struct StoredValue {
    DWORD type = 0;
    std::vector<BYTE> bytes;
};

// ERROR_SUCCESS with the value's type and exact bytes, or the Win32 error of the read.
LONG ReadValue(HKEY root, const WCHAR* keyPath, const WCHAR* name, StoredValue& value);
bool KeyExists(HKEY root, const WCHAR* keyPath);
// Writes a REG_SZ value with its NUL, creating the key as needed; false on any failure.
bool WriteString(HKEY root, const WCHAR* keyPath, const WCHAR* name, const WideString& text);

// The bytes of `text` and its terminating NUL, as REG_SZ data holds them.
std::vector<BYTE> StringBytes(const WideString& text);
WideString Widen(const std::string& ascii);
WideString Join(const WCHAR* first, const WCHAR* second);

// Portable: every test case gets a fresh registry root folder, no planned faults and the
// real module path. Windows: the registry is the Wine prefix's, so the camera's key and
// the test's scratch key are removed before and after each case.
class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A key beneath HKEY_LOCAL_MACHINE that only this test process uses.
    WideString ScratchKey() const;
    // Portable: the folder holding the root; the root is its only entry.
    std::string rootParent_;
};

}  // namespace velmora::kest::camera::testing
