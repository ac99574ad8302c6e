// Two-dimensional media buffers: the pitch and lengths of the picture formats the camera
// delivers, the packed view through Lock, the row view through Lock2D and Lock2DSize, and
// how the two kinds of lock meet.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace velmora::kest::contract {
namespace {

constexpr DWORD kNv12 = 0x3231564E;  // 'NV12'
constexpr DWORD kYuy2 = 0x32595559;  // 'YUY2'

struct Layout {
    const char* name;
    DWORD width;
    DWORD height;
    DWORD fourCc;
    DWORD rowBytes;
    DWORD rows;  // rows of all planes together
};

class Buffer2DContract : public ::testing::TestWithParam<Layout> {};

TEST_P(Buffer2DContract, PitchAndLengthsOfAFullPicture) {
    const Layout& layout = GetParam();
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_HR(MFCreate2DMediaBuffer(layout.width, layout.height, layout.fourCc, FALSE,
                                    buffer.Put()),
              S_OK);
    CHECK_INTERFACE(buffer.Get(), IID_IMF2DBuffer, true);
    CHECK_INTERFACE(buffer.Get(), IID_IMF2DBuffer2, true);
    ComPtr<IMF2DBuffer2> planes;
    ASSERT_HR(buffer->QueryInterface(IID_IMF2DBuffer2, planes.PutVoid()), S_OK);

    const DWORD packed = layout.rowBytes * layout.rows;
    DWORD contiguous = 0;
    EXPECT_HR(planes->GetContiguousLength(&contiguous), S_OK);
    EXPECT_EQ(contiguous, packed);
    BOOL isContiguous = FALSE;
    EXPECT_HR(planes->IsContiguousFormat(&isContiguous), S_OK);
    EXPECT_TRUE(isContiguous);
    DWORD current = 99;
    EXPECT_HR(buffer->GetCurrentLength(&current), S_OK);
    EXPECT_EQ(current, 0u);
    DWORD max = 0;
    EXPECT_HR(buffer->GetMaxLength(&max), S_OK);
    EXPECT_EQ(max, packed);

    BYTE* scanline0 = nullptr;
    LONG pitch = 0;
    BYTE* start = nullptr;
    DWORD length = 0;
    ASSERT_HR(planes->Lock2DSize(MF2DBuffer_LockFlags_Write, &scanline0, &pitch, &start, &length),
              S_OK);
    EXPECT_EQ(pitch, static_cast<LONG>(layout.rowBytes));
    EXPECT_EQ(scanline0, start);
    EXPECT_EQ(length, packed);
    std::memset(start, 0x5A, length);
    EXPECT_HR(planes->Unlock2D(), S_OK);

    // The packed view of a picture whose pitch is its row length is the same memory.
    BYTE* data = nullptr;
    ASSERT_HR(buffer->Lock(&data, &max, &current), S_OK);
    EXPECT_EQ(data, start);
    EXPECT_EQ(max, packed);
    EXPECT_EQ(current, 0u);
    EXPECT_EQ(data[packed - 1], 0x5A);
    EXPECT_HR(buffer->Unlock(), S_OK);

    EXPECT_HR(buffer->SetCurrentLength(packed + 1), E_INVALIDARG);
    EXPECT_HR(buffer->SetCurrentLength(packed), S_OK);
    EXPECT_HR(buffer->GetCurrentLength(&current), S_OK);
    EXPECT_EQ(current, packed);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Buffer2DContract,
    ::testing::Values(Layout{"Nv12", 1920, 1080, kNv12, 1920, 1620},
                      Layout{"Rgb32", 1920, 1080, D3DFMT_X8R8G8B8, 7680, 1080},
                      Layout{"Argb32", 1280, 720, D3DFMT_A8R8G8B8, 5120, 720},
                      Layout{"Yuy2", 1920, 1080, kYuy2, 3840, 1080},
                      Layout{"Nv12Small", 640, 360, kNv12, 640, 540}),
    [](const ::testing::TestParamInfo<Layout>& info) { return info.param.name; });

ComPtr<IMF2DBuffer2> MakePlanes(DWORD width, DWORD height, DWORD fourCc) {
    ComPtr<IMFMediaBuffer> buffer;
    ComPtr<IMF2DBuffer2> planes;
    if (SUCCEEDED(MFCreate2DMediaBuffer(width, height, fourCc, FALSE, buffer.Put())))
        buffer->QueryInterface(IID_IMF2DBuffer2, planes.PutVoid());
    return planes;
}

TEST(Buffer2DContractProbe, Report) {
    for (DWORD width : {2u, 30u, 100u, 641u}) {
        ComPtr<IMF2DBuffer2> planes = MakePlanes(width, 4, D3DFMT_X8R8G8B8);
        ASSERT_TRUE(planes);
        BYTE* scanline0 = nullptr;
        LONG pitch = 0;
        BYTE* start = nullptr;
        DWORD length = 0;
        DWORD contiguous = 0, max = 0;
        planes->GetContiguousLength(&contiguous);
        ComPtr<IMFMediaBuffer> media;
        planes->QueryInterface(IID_IMFMediaBuffer, media.PutVoid());
        media->GetMaxLength(&max);
        HRESULT hr = planes->Lock2DSize(MF2DBuffer_LockFlags_Read, &scanline0, &pitch, &start, &length);
        std::printf("rgb32 width %u: lock2dsize %08x pitch %d length %u contiguous %u max %u\n",
                    static_cast<unsigned>(width), static_cast<unsigned>(hr), static_cast<int>(pitch),
                    static_cast<unsigned>(length), static_cast<unsigned>(contiguous),
                    static_cast<unsigned>(max));
        planes->Unlock2D();
    }
    for (DWORD width : {2u, 30u, 100u, 642u}) {
        ComPtr<IMF2DBuffer2> planes = MakePlanes(width, 4, kNv12);
        ASSERT_TRUE(planes);
        BYTE* scanline0 = nullptr;
        LONG pitch = 0;
        BYTE* start = nullptr;
        DWORD length = 0, contiguous = 0, max = 0;
        planes->GetContiguousLength(&contiguous);
        ComPtr<IMFMediaBuffer> media;
        planes->QueryInterface(IID_IMFMediaBuffer, media.PutVoid());
        media->GetMaxLength(&max);
        HRESULT hr = planes->Lock2DSize(MF2DBuffer_LockFlags_Read, &scanline0, &pitch, &start, &length);
        std::printf("nv12 width %u: lock2dsize %08x pitch %d length %u contiguous %u max %u\n",
                    static_cast<unsigned>(width), static_cast<unsigned>(hr), static_cast<int>(pitch),
                    static_cast<unsigned>(length), static_cast<unsigned>(contiguous),
                    static_cast<unsigned>(max));
        BOOL c = 7;
        planes->IsContiguousFormat(&c);
        std::printf("  contiguous format %d\n", static_cast<int>(c));
        // Lock while 2D-locked
        BYTE* data = nullptr;
        DWORD m = 0, cur = 0;
        hr = media->Lock(&data, &m, &cur);
        std::printf("  Lock while Lock2D: %08x data==scanline0 %d max %u\n", static_cast<unsigned>(hr), data == scanline0, static_cast<unsigned>(m));
        if (SUCCEEDED(hr)) std::printf("  Unlock: %08x\n", static_cast<unsigned>(media->Unlock()));
        std::printf("  Unlock2D: %08x\n", static_cast<unsigned>(planes->Unlock2D()));
        std::printf("  Unlock2D again: %08x\n", static_cast<unsigned>(planes->Unlock2D()));
        std::printf("  Unlock unlocked: %08x\n", static_cast<unsigned>(media->Unlock()));
        hr = planes->GetScanline0AndPitch(&scanline0, &pitch);
        std::printf("  GetScanline0AndPitch unlocked: %08x\n", static_cast<unsigned>(hr));
        hr = media->Lock(&data, &m, &cur);
        std::printf("  Lock: %08x max %u\n", static_cast<unsigned>(hr), static_cast<unsigned>(m));
        hr = planes->Lock2D(&scanline0, &pitch);
        std::printf("  Lock2D while Lock: %08x\n", static_cast<unsigned>(hr));
        if (SUCCEEDED(hr)) planes->Unlock2D();
        hr = media->Lock(&data, &m, &cur);
        std::printf("  Lock nested: %08x\n", static_cast<unsigned>(hr));
        if (SUCCEEDED(hr)) media->Unlock();
        media->Unlock();
        hr = planes->Lock2D(&scanline0, &pitch);
        std::printf("  Lock2D: %08x\n", static_cast<unsigned>(hr));
        hr = planes->Lock2D(&scanline0, &pitch);
        std::printf("  Lock2D nested: %08x\n", static_cast<unsigned>(hr));
        hr = planes->Lock2DSize(MF2DBuffer_LockFlags_Write, &scanline0, &pitch, &start, &length);
        std::printf("  Lock2DSize nested: %08x\n", static_cast<unsigned>(hr));
        hr = planes->GetScanline0AndPitch(&scanline0, &pitch);
        std::printf("  GetScanline0AndPitch locked: %08x\n", static_cast<unsigned>(hr));
        planes->Unlock2D(); planes->Unlock2D(); planes->Unlock2D();
        std::printf("  Lock2D null: %08x %08x\n", static_cast<unsigned>(planes->Lock2D(nullptr, &pitch)), static_cast<unsigned>(planes->Lock2D(&scanline0, nullptr)));
        std::printf("  Lock2DSize null: %08x %08x %08x %08x\n",
            static_cast<unsigned>(planes->Lock2DSize(MF2DBuffer_LockFlags_Read, nullptr, &pitch, &start, &length)),
            static_cast<unsigned>(planes->Lock2DSize(MF2DBuffer_LockFlags_Read, &scanline0, nullptr, &start, &length)),
            static_cast<unsigned>(planes->Lock2DSize(MF2DBuffer_LockFlags_Read, &scanline0, &pitch, nullptr, &length)),
            static_cast<unsigned>(planes->Lock2DSize(MF2DBuffer_LockFlags_Read, &scanline0, &pitch, &start, nullptr)));
        std::printf("  Lock2DSize flags 0: %08x flags 4: %08x\n",
            static_cast<unsigned>(planes->Lock2DSize(static_cast<MF2DBuffer_LockFlags>(0), &scanline0, &pitch, &start, &length)),
            static_cast<unsigned>(planes->Lock2DSize(static_cast<MF2DBuffer_LockFlags>(4), &scanline0, &pitch, &start, &length)));
        planes->Unlock2D(); planes->Unlock2D();
        std::printf("  Lock nulls: %08x\n", static_cast<unsigned>(media->Lock(nullptr, &m, &cur)));
        std::vector<BYTE> out(contiguous + 8);
        std::printf("  ContiguousCopyTo short %08x exact %08x\n",
          static_cast<unsigned>(planes->ContiguousCopyTo(out.data(), contiguous - 1)),
          static_cast<unsigned>(planes->ContiguousCopyTo(out.data(), contiguous)));
        std::printf("  ContiguousCopyFrom short %08x exact %08x long %08x\n",
          static_cast<unsigned>(planes->ContiguousCopyFrom(out.data(), contiguous - 1)),
          static_cast<unsigned>(planes->ContiguousCopyFrom(out.data(), contiguous)),
          static_cast<unsigned>(planes->ContiguousCopyFrom(out.data(), contiguous + 8)));
        DWORD curLen = 0; media->GetCurrentLength(&curLen);
        std::printf("  current after copyfrom %u\n", static_cast<unsigned>(curLen));
    }
    ComPtr<IMFMediaBuffer> bad;
    std::printf("unknown fourcc: %08x\n", static_cast<unsigned>(MFCreate2DMediaBuffer(16, 16, 0x34333231, FALSE, bad.Put())));
    std::printf("zero width: %08x\n", static_cast<unsigned>(MFCreate2DMediaBuffer(0, 16, kNv12, FALSE, bad.Put())));
    std::printf("odd height nv12: %08x\n", static_cast<unsigned>(MFCreate2DMediaBuffer(16, 15, kNv12, FALSE, bad.Put())));
    std::printf("null out: %08x\n", static_cast<unsigned>(MFCreate2DMediaBuffer(16, 16, kNv12, FALSE, nullptr)));
    ComPtr<IMF2DBuffer2> up = MakePlanes(4, 4, D3DFMT_X8R8G8B8);
    ComPtr<IMFMediaBuffer> upm;
    ASSERT_HR(MFCreate2DMediaBuffer(4, 4, D3DFMT_X8R8G8B8, TRUE, upm.Put()), S_OK);
    ComPtr<IMF2DBuffer2> bu; upm->QueryInterface(IID_IMF2DBuffer2, bu.PutVoid());
    BYTE* s0; LONG p; BYTE* st; DWORD len;
    bu->Lock2DSize(MF2DBuffer_LockFlags_Read, &s0, &p, &st, &len);
    std::printf("bottom-up: pitch %d s0-start %d len %u\n", static_cast<int>(p), static_cast<int>(s0 - st), static_cast<unsigned>(len));
    BOOL c = 7; bu->IsContiguousFormat(&c); std::printf(" contiguous %d\n", static_cast<int>(c));
    bu->Unlock2D();
}

}  // namespace
}  // namespace velmora::kest::contract
