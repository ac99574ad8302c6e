// The base types and rules both targets must agree on.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/api.h"
#include "tests/support/hresult.h"

namespace {

// The code goes in the low 16 bits under 0x8007, so 1170 (0x492) gives 0x80070492, while zero
// stays S_OK.
TEST(PlatformBasics, Win32ErrorsBecomeHresultsByThePublishedRule) {
    EXPECT_HR(HRESULT_FROM_WIN32(0), S_OK);
    EXPECT_HR(HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND), static_cast<HRESULT>(0x80070492));
    EXPECT_HR(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), static_cast<HRESULT>(0x80070002));
}

// The data model both targets share, fixed before anything runs.
static_assert(sizeof(ULONG) == 4);
static_assert(sizeof(DWORD) == 4);
static_assert(sizeof(HRESULT) == 4);
static_assert(sizeof(UINT64) == 8);
static_assert(sizeof(GUID) == 16);
static_assert(sizeof(WCHAR) == 2);
// Four bytes, four of padding, an eight-byte pointer, four bytes and four of padding: 24 only with
// 64-bit pointers.
static_assert(sizeof(SECURITY_ATTRIBUTES) == 24);

TEST(PlatformBasics, WideLiteralsAreUtf16) {
    const WCHAR* text = KEST_WIDE("Kest");
    // Low byte first, terminator included: ten bytes, which a four-byte wide character would fail.
    const unsigned char expected[] = {'K', 0, 'e', 0, 's', 0, 't', 0, 0, 0};
    EXPECT_EQ(std::memcmp(text, expected, sizeof expected), 0);
}

TEST(PlatformBasics, GuidsCompareAllSixteenBytes) {
    GUID a = IID_IUnknown;
    GUID b = a;
    EXPECT_TRUE(IsEqualGUID(a, b));
    // Changes the last byte, which a comparison that stopped early would miss.
    b.Data4[7] ^= 1;
    EXPECT_FALSE(IsEqualGUID(a, b));
}

}  // namespace
