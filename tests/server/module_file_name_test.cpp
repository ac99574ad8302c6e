// GetModuleFileNameW's truncation rule, on which the doubling loop of registration rests;
// held against Windows' own (Wine's) and the portable layer's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/api.h"
#include "tests/server/registry_test_support.h"

#ifndef _WIN32
#include <gnu/libc-version.h>

#include <cstdint>

#include "platform/portable/testing.h"
#include "platform/portable/utf16_from_utf8.h"
#endif

namespace velmora::kest::camera::testing {
namespace {

// Holds GetModuleFileNameW to its rule for buffers that fit, buffers that are too small and calls
// that fail. The main program's path, read through a buffer of 32768 characters, is the reference
// that the other sizes are compared with. Off Windows the tests also look modules up by address,
// plan a failure, put a path of their own in place and check the UTF-8 conversion. Planned faults
// and a set path outlast the call that made them, so the tests here clear them before they end.
WideString MainProgramPath() {
    std::vector<WCHAR> buffer(32768, 0);
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    return WideString(buffer.data(), length);
}

TEST(ModuleFileNameTest, FullPathOfTheMainProgram) {
    const WideString path = MainProgramPath();
    // The checks below index the second character and cut off the last four, which a shorter path
    // would not allow.
    ASSERT_GT(path.size(), 4u);
#ifdef _WIN32
    EXPECT_EQ(path[1], L':');
    EXPECT_EQ(path.substr(path.size() - 4), L".exe");
#else
    EXPECT_EQ(path.front(), u'/');
#endif
    EXPECT_NE(path.find(KEST_WIDE("registration_test")), WideString::npos);
}

TEST(ModuleFileNameTest, ASmallBufferGetsTheCutPathAndTheBufferLength) {
    const WideString path = MainProgramPath();
    const auto length = static_cast<DWORD>(path.size());
    // A size equal to the length is still too small, because the NUL needs a place: a path of 30
    // characters is cut at 29 and at 30 and fits at 31.
    for (DWORD size : {DWORD{1}, DWORD{2}, length - 1, length}) {
        SCOPED_TRACE(size);
        // One element more than the call is told of, so that a write past the end changes the
        // 0x7777 there.
        std::vector<WCHAR> buffer(size + 1, 0x7777);
        // Cleared so that the error read below must come from this call.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetModuleFileNameW(nullptr, buffer.data(), size), size);
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        // Leaves out the last place, which holds a NUL or a path character depending on the
        // platform. For size 1 both sides are empty.
        EXPECT_EQ(WideString(buffer.data(), size - 1), path.substr(0, size - 1));
#ifndef _WIN32
        EXPECT_EQ(buffer[size - 1], 0);
#else
        // Not held on windows: Wine cuts the path to nSize characters with no NUL, as
        // Windows XP did; Windows since Vista ends the cut path with a NUL in the last place.
        // Registration discards a cut path either way.
#endif
        EXPECT_EQ(buffer[size], 0x7777) << "written past the buffer";
    }
}

TEST(ModuleFileNameTest, ABufferWithRoomForTheNulGetsTheWholePath) {
    const WideString path = MainProgramPath();
    const auto length = static_cast<DWORD>(path.size());
    // Filled with a nonzero value, so the NUL that ends the string below must have been written by
    // the call.
    std::vector<WCHAR> buffer(length + 1, 0x7777);
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer.data(), length + 1), length);
    EXPECT_EQ(WideString(buffer.data()), path);
}

#ifndef _WIN32

namespace seams = velmora::kest::portable::testing;

TEST(ModuleFileNameTest, AnAddressNamesTheObjectThatMapsIt) {
    // A function of the C library, which is certainly not the main program.
    const auto address = reinterpret_cast<std::uintptr_t>(&gnu_get_libc_version);
    std::vector<WCHAR> buffer(4096, 0);
    // The portable layer takes any address inside a loaded object as its module handle, not just
    // the start of the object.
    const DWORD length = GetModuleFileNameW(reinterpret_cast<HMODULE>(address), buffer.data(),
                                            static_cast<DWORD>(buffer.size()));
    ASSERT_GT(length, 0u);
    const WideString path(buffer.data(), length);
    EXPECT_EQ(path.front(), u'/');
    EXPECT_NE(path.find(u"/libc"), WideString::npos) << std::string(path.begin(), path.end());

    // And an address in the main program names the main program.
    const auto own = reinterpret_cast<std::uintptr_t>(&MainProgramPath);
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(own), buffer.data(),
                                 static_cast<DWORD>(buffer.size())),
              MainProgramPath().size());
    // The buffer still held the C library's path before this call; reading up to the NUL shows
    // that the new path was properly ended over it.
    EXPECT_EQ(WideString(buffer.data()), MainProgramPath());
}

TEST(ModuleFileNameTest, AnAddressOfNoModuleFails) {
    std::vector<WCHAR> buffer(16, 0);
    SetLastError(ERROR_SUCCESS);
    // Address 16 lies in the lowest page of memory, where no object is loaded.
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(std::uintptr_t{16}), buffer.data(), 16),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(ModuleFileNameTest, PlannedFailureGivesZeroAndTheLastError) {
    seams::FailCall("GetModuleFileNameW", 1, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    std::vector<WCHAR> buffer(16, 0);
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer.data(), 16), 0u);
    // The plan was given as an HRESULT, but the caller sees the plain Win32 code taken out of it.
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    seams::ResetFaults();
}

TEST(ModuleFileNameTest, TheSeamPathFollowsTheSameRule) {
    const WideString path = u"/opt/k\u00E4st/\U0001F4F7/libKestCamera.so";
    seams::SetModulePath(path);
    std::vector<WCHAR> buffer(64, 0);
    // The length counts UTF-16 units: U+1F4F7 takes two, which makes this path 29 long.
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer.data(), 64), path.size());
    EXPECT_EQ(WideString(buffer.data()), path);
    // Five places hold "/opt" and the NUL, yet the call returns 5, the buffer size, and that is
    // how a caller recognises a cut.
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer.data(), 5), 5u);
    EXPECT_EQ(WideString(buffer.data()), path.substr(0, 4));
    // Must come before the last check, which expects the real program's path again.
    seams::ClearModulePath();
    EXPECT_NE(MainProgramPath(), path);
}

TEST(ModuleFileNameTest, Utf8NamesBecomeUtf16OrAreRefused) {
    // The valid rows cover sequences of one to four bytes; the four-byte one becomes the surrogate
    // pair D83D DCF7.
    const struct {
        std::string utf8;
        bool valid;
        std::u16string utf16;
    } cases[] = {
        {"/plain", true, u"/plain"},
        {"/k\xC3\xA4st", true, u"/k\u00E4st"},
        {"/\xE2\x82\xAC", true, u"/\u20AC"},
        {"/\xF0\x9F\x93\xB7", true, u"/\U0001F4F7"},
        {"/\xC3", false, {}},              // cut sequence
        {"/\x80", false, {}},              // lone continuation byte
        {"/\xC0\xAF", false, {}},          // overlong '/'
        {"/\xED\xA0\x80", false, {}},      // encoded surrogate
        {"/\xF4\x90\x80\x80", false, {}},  // above U+10FFFF
        {"/\xFF", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        // Preset so that a refused name can be seen to leave the output as it was.
        std::u16string out = u"unchanged";
        EXPECT_EQ(velmora::kest::portable::Utf16FromUtf8(c.utf8, out), c.valid);
        EXPECT_EQ(out, c.valid ? c.utf16 : u"unchanged");
    }
}

#endif

}  // namespace
}  // namespace velmora::kest::camera::testing
