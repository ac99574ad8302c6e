// Two-dimensional media buffers: the pitch and lengths of the picture formats the camera
// delivers, the packed view through Lock, the row view through Lock2D and Lock2DSize, and
// how the two kinds of lock meet.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace velmora::kest::contract {
namespace {

// The first character sits in the lowest byte: 0x4E is 'N', 0x56 'V', 0x31 '1' and 0x32 '2'.
constexpr DWORD kNv12 = 0x3231564E;  // 'NV12'
constexpr DWORD kYuy2 = 0x32595559;  // 'YUY2'

// A picture format with the sizes expected for it. For NV12 the rows are those of the brightness
// plane plus half as many for colour: 1080 + 540 = 1620.
struct Layout {
    const char* name;
    DWORD width;
    DWORD height;
    DWORD fourCc;
    DWORD rowBytes;
    DWORD rows;  // rows of all planes together
};

class Buffer2DContract : public ::testing::TestWithParam<Layout> {};

// Writes a picture through the row view and reads it back through the packed view. It needs
// formats whose rows fill whole multiples of 64 bytes, because it expects the pitch to equal the
// row size.
TEST_P(Buffer2DContract, PitchAndLengthsOfAFullPicture) {
    const Layout& layout = GetParam();
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_HR(
        MFCreate2DMediaBuffer(layout.width, layout.height, layout.fourCc, FALSE, buffer.Put()),
        S_OK);
    CHECK_INTERFACE(buffer.Get(), IID_IMF2DBuffer, true);
    CHECK_INTERFACE(buffer.Get(), IID_IMF2DBuffer2, true);
    ComPtr<IMF2DBuffer2> planes;
    ASSERT_HR(buffer->QueryInterface(IID_IMF2DBuffer2, planes.PutVoid()), S_OK);

    // For NV12 at 1920 by 1080 this is 1920 * 1620 = 3110400 bytes.
    const DWORD packed = layout.rowBytes * layout.rows;
    DWORD contiguous = 0;
    EXPECT_HR(planes->GetContiguousLength(&contiguous), S_OK);
    EXPECT_EQ(contiguous, packed);
    // Starts at 99 so that the zero must come from the call; a new buffer has room but no valid
    // bytes yet.
    DWORD current = 99;
    EXPECT_HR(buffer->GetCurrentLength(&current), S_OK);
    EXPECT_EQ(current, 0u);
    DWORD max = 0;
    EXPECT_HR(buffer->GetMaxLength(&max), S_OK);
    EXPECT_EQ(max, packed);  // these rows need no padding

    BYTE* scanline0 = nullptr;
    LONG pitch = 0;
    BYTE* start = nullptr;
    DWORD length = 0;
    ASSERT_HR(planes->Lock2DSize(MF2DBuffer_LockFlags_Write, &scanline0, &pitch, &start, &length),
              S_OK);
    EXPECT_EQ(pitch, static_cast<LONG>(layout.rowBytes));
    EXPECT_EQ(scanline0, start);
    EXPECT_EQ(length, packed);
    // Gives each row a value of its own from 0 to 250, repeating after 251 rows. The offset is
    // computed unsigned, which works because these buffers are made top-down and so have a
    // positive pitch.
    for (DWORD row = 0; row < layout.rows; ++row)
        std::memset(scanline0 + row * pitch, static_cast<int>(row % 251), layout.rowBytes);
    BYTE* again = nullptr;
    LONG againPitch = 0;
    // Asked while the lock is held; without a 2D lock this call fails, as the lock test below
    // shows.
    EXPECT_HR(planes->GetScanline0AndPitch(&again, &againPitch), S_OK);
    EXPECT_EQ(again, scanline0);
    EXPECT_EQ(againPitch, pitch);
    EXPECT_HR(planes->Unlock2D(), S_OK);

    // The packed view holds the rows one after the other.
    BYTE* data = nullptr;
    // The 2D lock had to be released first, or this call would be refused.
    ASSERT_HR(buffer->Lock(&data, &max, nullptr), S_OK);
    EXPECT_EQ(max, packed);
    // Collects the outcome in one flag, so a broken buffer gives one failure and not one for each
    // row. The first and last byte of each row are checked, which catches rows that are shifted or
    // cut short.
    bool rowsMatch = true;
    for (DWORD row = 0; row < layout.rows; ++row)
        rowsMatch = rowsMatch && data[row * layout.rowBytes] == row % 251 &&
                    data[row * layout.rowBytes + layout.rowBytes - 1] == row % 251;
    EXPECT_TRUE(rowsMatch);
    EXPECT_HR(buffer->Unlock(), S_OK);

    // The limit is the packed length: one byte more is refused, and exactly that length is
    // accepted.
    EXPECT_HR(buffer->SetCurrentLength(packed + 1), E_INVALIDARG);
    EXPECT_HR(buffer->SetCurrentLength(packed), S_OK);
    EXPECT_HR(buffer->GetCurrentLength(&current), S_OK);
    EXPECT_EQ(current, packed);
#ifndef _WIN32
    // Wine 8 calls no 2D buffer contiguous, whatever its pitch.
    BOOL isContiguous = FALSE;
    EXPECT_HR(planes->IsContiguousFormat(&isContiguous), S_OK);
    EXPECT_TRUE(isContiguous);
#endif
}

// Row sizes follow from the format: 1920 pixels take 1920 bytes in NV12, 3840 in YUY2 and 7680 in
// RGB32. The name becomes part of the test name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Formats, Buffer2DContract,
                         ::testing::Values(Layout{"Nv12", 1920, 1080, kNv12, 1920, 1620},
                                           Layout{"Rgb32", 1920, 1080, D3DFMT_X8R8G8B8, 7680, 1080},
                                           Layout{"Argb32", 1280, 720, D3DFMT_A8R8G8B8, 5120, 720},
                                           Layout{"Yuy2", 1920, 1080, kYuy2, 3840, 1080},
                                           Layout{"Nv12Small", 640, 360, kNv12, 640, 540}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return info.param.name;
                         });

// Answers null if the buffer cannot be made. The local media buffer pointer goes away on return,
// and the reference taken by QueryInterface keeps the object alive.
ComPtr<IMF2DBuffer2> MakePlanes(DWORD width, DWORD height, DWORD fourCc, BOOL bottomUp = FALSE) {
    ComPtr<IMFMediaBuffer> buffer;
    ComPtr<IMF2DBuffer2> planes;
    if (SUCCEEDED(MFCreate2DMediaBuffer(width, height, fourCc, bottomUp, buffer.Put())))
        buffer->QueryInterface(IID_IMF2DBuffer2, planes.PutVoid());
    return planes;
}

// Rows are padded to 64 bytes; the lengths count the padding, the packed length does not.
TEST(Buffer2DContractPadding, RowsArePaddedToSixtyFourBytes) {
    struct Case {
        DWORD width;
        DWORD fourCc;
        LONG pitch;
        DWORD rows;
        DWORD rowBytes;
    };
    // Each row is rounded up to the next multiple of 64: 30 pixels of 4 bytes are 120, so 128; 100
    // pixels are 400, so 448; 642 bytes of NV12 become 704. NV12 with 4 lines has 4 + 2 = 6 rows.
    const Case cases[] = {
        {2, D3DFMT_X8R8G8B8, 64, 4, 8},      {30, D3DFMT_X8R8G8B8, 128, 4, 120},
        {100, D3DFMT_X8R8G8B8, 448, 4, 400}, {30, kNv12, 64, 6, 30},
        {642, kNv12, 704, 6, 642},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "width " << c.width << " format " << c.fourCc);
        ComPtr<IMF2DBuffer2> planes = MakePlanes(c.width, 4, c.fourCc);
        ASSERT_TRUE(planes);
        BYTE* scanline0 = nullptr;
        LONG pitch = 0;
        BYTE* start = nullptr;
        DWORD length = 0;
        ASSERT_HR(
            planes->Lock2DSize(MF2DBuffer_LockFlags_Read, &scanline0, &pitch, &start, &length),
            S_OK);
        EXPECT_EQ(pitch, c.pitch);
        // For the width of 100 this is 448 * 4 = 1792 bytes, while the contiguous length below is
        // 400 * 4 = 1600.
        EXPECT_EQ(length, static_cast<DWORD>(c.pitch) * c.rows);
        EXPECT_HR(planes->Unlock2D(), S_OK);
        DWORD contiguous = 0;
        EXPECT_HR(planes->GetContiguousLength(&contiguous), S_OK);
        EXPECT_EQ(contiguous, c.rowBytes * c.rows);
        BOOL isContiguous = TRUE;
        EXPECT_HR(planes->IsContiguousFormat(&isContiguous), S_OK);
        EXPECT_FALSE(isContiguous);
    }
}

// What goes through the packed view of padded rows reaches the rows, and back.
TEST(Buffer2DContractPadding, ThePackedViewOfPaddedRowsIsACopyOfThem) {
    ComPtr<IMF2DBuffer2> planes = MakePlanes(30, 4, D3DFMT_X8R8G8B8);
    ASSERT_TRUE(planes);
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_HR(planes->QueryInterface(IID_IMFMediaBuffer, buffer.PutVoid()), S_OK);
    BYTE* data = nullptr;
    DWORD max = 0;
    ASSERT_HR(buffer->Lock(&data, &max, nullptr), S_OK);
    // Four rows of 120 bytes, without the 8 bytes of padding that each row has in memory.
    ASSERT_EQ(max, 480u);
    // Each byte is its column plus its row, at most 119 + 3 = 122, so nothing is lost in the cast
    // to BYTE.
    for (DWORD i = 0; i < max; ++i)
        data[i] = static_cast<BYTE>(i % 120 + i / 120);
    EXPECT_HR(buffer->Unlock(), S_OK);
    BYTE* scanline0 = nullptr;
    LONG pitch = 0;
    ASSERT_HR(planes->Lock2D(&scanline0, &pitch), S_OK);
    ASSERT_EQ(pitch, 128);
    // Row 3, column 5 was byte 365 of the packed view: 365 % 120 + 365 / 120 = 5 + 3 = 8. Reading
    // it at 3 * 128 + 5 shows that Unlock spread the rows out to the pitch.
    EXPECT_EQ(scanline0[3 * 128 + 5], static_cast<BYTE>(5 + 3));
    EXPECT_EQ(scanline0[2 * 128 + 119], static_cast<BYTE>(119 + 2));
    scanline0[1 * 128] = 0xEE;
    EXPECT_HR(planes->Unlock2D(), S_OK);
    // The packed view has to be locked anew to see the change: the first byte of row 1 is at 128
    // in the rows and at 120 here.
    ASSERT_HR(buffer->Lock(&data, &max, nullptr), S_OK);
    EXPECT_EQ(data[120], 0xEE);
    EXPECT_HR(buffer->Unlock(), S_OK);
}

TEST(Buffer2DContractLocks, TheTwoKindsOfLockAreNotHeldTogetherAndEachNests) {
    ComPtr<IMF2DBuffer2> planes = MakePlanes(64, 4, kNv12);
    ASSERT_TRUE(planes);
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_HR(planes->QueryInterface(IID_IMFMediaBuffer, buffer.PutVoid()), S_OK);
    BYTE* scanline0 = nullptr;
    LONG pitch = 0;
    BYTE* start = nullptr;
    DWORD length = 0;
    BYTE* data = nullptr;

    // Nothing is locked yet, so asking for the rows and unlocking both fail with the same code.
    EXPECT_HR(planes->GetScanline0AndPitch(&scanline0, &pitch), HRESULT_FROM_WIN32(715));
    EXPECT_HR(planes->Unlock2D(), HRESULT_FROM_WIN32(715));  // ERROR_WAS_UNLOCKED

    ASSERT_HR(planes->Lock2D(&scanline0, &pitch), S_OK);
    // Lock2D and Lock2DSize share one count, so these two calls need two Unlock2D calls. The
    // refused Lock in between must not change that count.
    EXPECT_HR(planes->Lock2DSize(MF2DBuffer_LockFlags_Write, &scanline0, &pitch, &start, &length),
              S_OK);
    EXPECT_HR(buffer->Lock(&data, nullptr, nullptr), MF_E_INVALIDREQUEST);
    EXPECT_HR(planes->Unlock2D(), S_OK);
    EXPECT_HR(planes->GetScanline0AndPitch(&scanline0, &pitch), S_OK);  // still locked once
    EXPECT_HR(planes->Unlock2D(), S_OK);
    EXPECT_HR(planes->Unlock2D(), HRESULT_FROM_WIN32(715));

    ASSERT_HR(buffer->Lock(&data, nullptr, nullptr), S_OK);
    EXPECT_HR(buffer->Lock(&data, nullptr, nullptr), S_OK);
    // The refusal has a different code in each direction: MF_E_INVALIDREQUEST for Lock under a 2D
    // lock, MF_E_UNEXPECTED for Lock2D under Lock. It lasts until the second Unlock, since two
    // packed locks are held.
    EXPECT_HR(planes->Lock2D(&scanline0, &pitch), MF_E_UNEXPECTED);
    EXPECT_HR(buffer->Unlock(), S_OK);
    EXPECT_HR(planes->Lock2D(&scanline0, &pitch), MF_E_UNEXPECTED);
    EXPECT_HR(buffer->Unlock(), S_OK);
    EXPECT_HR(planes->Lock2D(&scanline0, &pitch), S_OK);
    EXPECT_HR(planes->Unlock2D(), S_OK);
}

TEST(Buffer2DContractArguments, NullsUnknownFormatsAndBottomUpRows) {
    ComPtr<IMFMediaBuffer> buffer;
    EXPECT_HR(MFCreate2DMediaBuffer(16, 16, kNv12, FALSE, nullptr), E_POINTER);
    EXPECT_HR(MFCreate2DMediaBuffer(16, 16, 0x34333231, FALSE, buffer.Put()),
              MF_E_INVALIDMEDIATYPE);
    EXPECT_FALSE(buffer);
    // A width of zero is refused with the same code as an unknown format.
    EXPECT_HR(MFCreate2DMediaBuffer(0, 16, kNv12, FALSE, buffer.Put()), MF_E_INVALIDMEDIATYPE);

    ComPtr<IMF2DBuffer2> planes = MakePlanes(16, 4, kNv12);
    ASSERT_TRUE(planes);
    BYTE* scanline0 = nullptr;
    LONG pitch = 0;
    BYTE* start = nullptr;
    DWORD length = 0;
    // Leaves out one output at a time; each is required, so each call must fail on its own.
    EXPECT_HR(planes->Lock2D(nullptr, &pitch), E_POINTER);
    EXPECT_HR(planes->Lock2D(&scanline0, nullptr), E_POINTER);
    EXPECT_HR(planes->Lock2DSize(MF2DBuffer_LockFlags_Read, nullptr, &pitch, &start, &length),
              E_POINTER);
    EXPECT_HR(planes->Lock2DSize(MF2DBuffer_LockFlags_Read, &scanline0, nullptr, &start, &length),
              E_POINTER);
    EXPECT_HR(planes->Lock2DSize(MF2DBuffer_LockFlags_Read, &scanline0, &pitch, nullptr, &length),
              E_POINTER);
    EXPECT_HR(planes->Lock2DSize(MF2DBuffer_LockFlags_Read, &scanline0, &pitch, &start, nullptr),
              E_POINTER);
    ComPtr<IMFMediaBuffer> media;
    ASSERT_HR(planes->QueryInterface(IID_IMFMediaBuffer, media.PutVoid()), S_OK);
    // The data pointer is the one output Lock insists on; other tests here pass null for the two
    // lengths.
    EXPECT_HR(media->Lock(nullptr, nullptr, nullptr), E_POINTER);
#ifndef _WIN32
    // Wine 8 takes any lock flags.
    EXPECT_HR(planes->Lock2DSize(static_cast<MF2DBuffer_LockFlags>(0), &scanline0, &pitch, &start,
                                 &length),
              E_INVALIDARG);
#endif

    // Bottom-up rows: the first row is the last in memory, the pitch negative.
    ComPtr<IMF2DBuffer2> upward = MakePlanes(4, 4, D3DFMT_X8R8G8B8, TRUE);
    ASSERT_TRUE(upward);
    ASSERT_HR(upward->Lock2DSize(MF2DBuffer_LockFlags_Read, &scanline0, &pitch, &start, &length),
              S_OK);
    EXPECT_EQ(pitch, -64);
    // A row of 4 pixels is 16 bytes, padded to 64. The lowest address is start, and the first
    // picture row lies three rows above it, at 192. Adding the pitch of -64 three times leads back
    // to start, while the length stays positive at 4 * 64 = 256.
    EXPECT_EQ(scanline0 - start, 3 * 64);
    EXPECT_EQ(length, 256u);
    EXPECT_HR(upward->Unlock2D(), S_OK);
}

}  // namespace
}  // namespace velmora::kest::contract
