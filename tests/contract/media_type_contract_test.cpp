// IMFMediaType as the camera builds its formats: an attribute store with a major type.
#include <gtest/gtest.h>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tests/contract/contract_objects.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace velmora::kest::contract {
namespace {

TEST(MediaTypeContract, ANewTypeIsEmptyAndGainsItsMajorType) {
    ComPtr<IMFMediaType> type;
    ASSERT_HR(MFCreateMediaType(type.Put()), S_OK);
    CHECK_INTERFACE(type.Get(), IID_IMFAttributes, true);
    CHECK_INTERFACE(type.Get(), IID_IMFMediaType, true);
    EXPECT_REF(type.Get(), 1);
    // Starts at 99 so that a GetCount which returned S_OK without writing its result would fail
    // the check for zero.
    UINT32 count = 99;
    EXPECT_HR(type->GetCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    GUID major{};
    // With no major type set, the getter reports the missing attribute. The same call succeeds
    // below once SetGUID has stored one under MF_MT_MAJOR_TYPE, so it reads the attribute store.
    EXPECT_HR(type->GetMajorType(&major), MF_E_ATTRIBUTENOTFOUND);

    ASSERT_HR(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video), S_OK);
    EXPECT_HR(type->GetMajorType(&major), S_OK);
    EXPECT_TRUE(IsEqualGUID(major, MFMediaType_Video));
}

TEST(MediaTypeContract, PackedSizesAndRatesReadBackWhole) {
    ComPtr<IMFMediaType> type = NewVideoType(MFVideoFormat_NV12);
    ASSERT_TRUE(type);
    // Width goes in the high 32 bits and height in the low: 1920 * 4294967296 + 1080 =
    // 8246337209400, the number expected below. The widening to UINT64 has to come before the
    // shift, since shifting a 32-bit value by 32 is undefined.
    ASSERT_HR(type->SetUINT64(MF_MT_FRAME_SIZE, (UINT64(1920) << 32) | 1080), S_OK);
    // Numerator high, denominator low: 60/1 packs to 60 * 4294967296 + 1 = 257698037761.
    ASSERT_HR(type->SetUINT64(MF_MT_FRAME_RATE, (UINT64(60) << 32) | 1), S_OK);
    UINT64 size = 0;
    UINT64 rate = 0;
    EXPECT_HR(type->GetUINT64(MF_MT_FRAME_SIZE, &size), S_OK);
    EXPECT_EQ(size, 8246337209400ull);
    EXPECT_HR(type->GetUINT64(MF_MT_FRAME_RATE, &rate), S_OK);
    EXPECT_EQ(rate, 257698037761ull);
    GUID subtype{};
    EXPECT_HR(type->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
    EXPECT_TRUE(IsEqualGUID(subtype, MFVideoFormat_NV12));
    // A 32-bit read of a packed 64-bit item is a type error, not a truncation.
    UINT32 narrow = 0;
    EXPECT_HR(type->GetUINT32(MF_MT_FRAME_SIZE, &narrow), MF_E_INVALIDTYPE);
}

}  // namespace
}  // namespace velmora::kest::contract
