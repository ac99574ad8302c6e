#include "pipeline/video_media_type.h"

#include <gtest/gtest.h>

#include "tests/support/hresult.h"
#ifndef _WIN32
#include "platform/portable/testing.h"
#endif

namespace velmora::kest::camera {
namespace {

struct Expected32 {
    const GUID& key;
    const char* name;
    UINT32 nv12;
    UINT32 rgb32;
};

struct Expected64 {
    const GUID& key;
    const char* name;
    UINT64 value;
};

const Expected32 kUint32Attributes[] = {
    {MF_MT_INTERLACE_MODE, "MF_MT_INTERLACE_MODE", 2, 2},
    {MF_MT_ALL_SAMPLES_INDEPENDENT, "MF_MT_ALL_SAMPLES_INDEPENDENT", 1, 1},
    {MF_MT_FIXED_SIZE_SAMPLES, "MF_MT_FIXED_SIZE_SAMPLES", 1, 1},
    {MF_MT_YUV_MATRIX, "MF_MT_YUV_MATRIX", 1, 1},
    {MF_MT_VIDEO_NOMINAL_RANGE, "MF_MT_VIDEO_NOMINAL_RANGE", 2, 1},
    {MF_MT_DEFAULT_STRIDE, "MF_MT_DEFAULT_STRIDE", 1920, 7680},
    {MF_MT_SAMPLE_SIZE, "MF_MT_SAMPLE_SIZE", 3110400, 8294400},
};

// Upper 32 bits first: 1920 x 1080, 60 / 1, 1 : 1.
const Expected64 kUint64Attributes[] = {
    {MF_MT_FRAME_SIZE, "MF_MT_FRAME_SIZE", 8246337209400ull},
    {MF_MT_FRAME_RATE, "MF_MT_FRAME_RATE", 257698037761ull},
    {MF_MT_PIXEL_ASPECT_RATIO, "MF_MT_PIXEL_ASPECT_RATIO", 4294967297ull},
};

void ExpectFormat(IMFMediaType* type, REFGUID subtype, bool nv12) {
    GUID value{};
    EXPECT_HR(type->GetGUID(MF_MT_MAJOR_TYPE, &value), S_OK);
    EXPECT_TRUE(IsEqualGUID(value, MFMediaType_Video));
    EXPECT_HR(type->GetGUID(MF_MT_SUBTYPE, &value), S_OK);
    EXPECT_TRUE(IsEqualGUID(value, subtype));
    for (const Expected32& row : kUint32Attributes) {
        UINT32 actual = 0;
        EXPECT_HR(type->GetUINT32(row.key, &actual), S_OK) << row.name;
        EXPECT_EQ(actual, nv12 ? row.nv12 : row.rgb32) << row.name;
    }
    for (const Expected64& row : kUint64Attributes) {
        UINT64 actual = 0;
        EXPECT_HR(type->GetUINT64(row.key, &actual), S_OK) << row.name;
        EXPECT_EQ(actual, row.value) << row.name;
    }
    UINT32 count = 0;
    EXPECT_HR(type->GetCount(&count), S_OK);
    EXPECT_EQ(count, 12u) << "no attribute beyond the twelve offered";
}

TEST(VideoMediaType, Nv12ReadsBackAttributeByAttribute) {
    ComPtr<IMFMediaType> type = CreateVideoMediaType(MFVideoFormat_NV12);
    ASSERT_TRUE(type);
    ExpectFormat(type.Get(), MFVideoFormat_NV12, true);
}

TEST(VideoMediaType, Rgb32ReadsBackAttributeByAttribute) {
    ComPtr<IMFMediaType> type = CreateVideoMediaType(MFVideoFormat_RGB32);
    ASSERT_TRUE(type);
    ExpectFormat(type.Get(), MFVideoFormat_RGB32, false);
}

TEST(VideoMediaType, EachCallMakesAnIndependentType) {
    ComPtr<IMFMediaType> first = CreateVideoMediaType(MFVideoFormat_NV12);
    ComPtr<IMFMediaType> second = CreateVideoMediaType(MFVideoFormat_NV12);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.Get(), second.Get());
    ASSERT_HR(first->SetUINT32(MF_MT_DEFAULT_STRIDE, 1), S_OK);
    UINT32 stride = 0;
    EXPECT_HR(second->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride), S_OK);
    EXPECT_EQ(stride, 1920u);
}

#ifndef _WIN32
class VideoMediaTypeFaults : public ::testing::Test {
  protected:
    void TearDown() override { portable::testing::ResetFaults(); }
};

TEST_F(VideoMediaTypeFaults, ARefusedLaterAttributeIsLeftOut) {
    // MF_MT_FRAME_RATE is the second 64-bit attribute set.
    portable::testing::FailCall("IMFAttributes::SetUINT64", 2, E_OUTOFMEMORY);
    ComPtr<IMFMediaType> type = CreateVideoMediaType(MFVideoFormat_NV12);
    ASSERT_TRUE(type);
    UINT64 value = 0;
    EXPECT_HR(type->GetUINT64(MF_MT_FRAME_RATE, &value), MF_E_ATTRIBUTENOTFOUND);
    EXPECT_HR(type->GetUINT64(MF_MT_PIXEL_ASPECT_RATIO, &value), S_OK);
    UINT32 sampleSize = 0;
    EXPECT_HR(type->GetUINT32(MF_MT_SAMPLE_SIZE, &sampleSize), S_OK);
    EXPECT_EQ(sampleSize, 3110400u);
    UINT32 count = 0;
    EXPECT_HR(type->GetCount(&count), S_OK);
    EXPECT_EQ(count, 11u);
}

TEST_F(VideoMediaTypeFaults, NoTypeWithoutItsMajorTypeOrSubtype) {
    struct Case {
        const char* operation;
        unsigned nth;
    };
    for (const Case& c : {Case{"MFCreateMediaType", 1}, Case{"IMFAttributes::SetGUID", 1},
                          Case{"IMFAttributes::SetGUID", 2}}) {
        portable::testing::FailCall(c.operation, c.nth, E_OUTOFMEMORY);
        EXPECT_FALSE(CreateVideoMediaType(MFVideoFormat_RGB32)) << c.operation << " #" << c.nth;
        portable::testing::ResetFaults();
    }
}
#endif

}  // namespace
}  // namespace velmora::kest::camera
