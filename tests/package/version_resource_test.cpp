// The project's version reaches the camera library's version resource, in numbers and text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/api.h"

namespace {

// Before each test the fixture loads the library file's whole version resource into a byte buffer,
// and a failed load ends the test before its body runs. One test then reads the fixed binary
// block, the other the strings. Query results point into that buffer, so it must stay alive and
// unresized while a result is in use.
class VersionResourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(KEST_CAMERA_LIBRARY, &ignored);
        ASSERT_NE(size, 0u) << "no version resource in " << KEST_CAMERA_LIBRARY_TEXT;
        block_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(KEST_CAMERA_LIBRARY, 0, size, block_.data()));
    }

    std::wstring Text(const wchar_t* name) {
        void* value = nullptr;
        UINT length = 0;
        // Strings are looked up in this one language and code page block only, so a value stored
        // under another block reads as missing.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (!VerQueryValueW(block_.data(), path.c_str(), &value, &length) || length == 0)
            return L"(missing)";
        return static_cast<const wchar_t*>(value);
    }

    std::vector<unsigned char> block_;
};

TEST_F(VersionResourceTest, NumbersAreTheProjectVersion) {
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block_.data(), L"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each word packs two 16-bit parts: version 1.2.3 gives high 0x00010002 and low 0x00030000, so
    // the fourth part must be zero.
    const DWORD high = (KEST_PROJECT_VERSION_MAJOR << 16) | KEST_PROJECT_VERSION_MINOR;
    const DWORD low = KEST_PROJECT_VERSION_PATCH << 16;
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST_F(VersionResourceTest, TextsNameTheProjectVersionAndTheLibrary) {
    EXPECT_EQ(Text(L"FileVersion"), L"" KEST_PROJECT_VERSION);
    EXPECT_EQ(Text(L"ProductVersion"), L"" KEST_PROJECT_VERSION);
    EXPECT_EQ(Text(L"ProductName"), L"Kest Camera");
    EXPECT_EQ(Text(L"OriginalFilename"), L"KestCamera.dll");
}

}  // namespace
