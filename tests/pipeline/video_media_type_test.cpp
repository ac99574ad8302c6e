/*
 * Checks the media types built for the offered video modes, and the way back from a type to its
 * mode. A table of literal values, parallel to kVideoModes, says what each created type must read
 * back; the lookup tests then feed created, altered and nearly bare types to FindVideoMode. The
 * last tests, built only off Windows, plan failures in the portable layer to tell the attributes a
 * type can do without from those whose refusal leaves no type at all.
 */
#include "pipeline/video_media_type.h"

#include <gtest/gtest.h>

#include <iterator>
#include <utility>

#include "tests/support/hresult.h"
#ifndef _WIN32
#include "platform/portable/testing.h"
#endif

namespace velmora::kest::camera {
namespace {

// What each offered type reads back, in the order of the stream descriptor: size, rate,
// subtype, default stride, sample size, nominal range.
struct ExpectedType {
    UINT32 width;
    UINT32 height;
    UINT32 fps;
    const GUID& subtype;
    // Bytes per row of the first plane: the width for NV12, four times it for RGB32 and twice it
    // for YUY2, so 1920 pixels give 1920, 7680 and 3840.
    UINT32 stride;
    // Bytes of a whole picture. NV12 adds a half-height chroma plane, so 1920 x 1080 x 3 / 2 =
    // 3110400; the packed formats are stride times height, as in 3840 x 1080 = 4147200 for YUY2.
    UINT32 sampleSize;
    UINT32 nominalRange;
};

// Rows are matched to kVideoModes by index alone, so a mode that is added or moved there needs the
// same change here.
const ExpectedType kExpected[] = {
    {1920, 1080, 60, MFVideoFormat_NV12, 1920, 3110400, 2},
    {1920, 1080, 60, MFVideoFormat_RGB32, 7680, 8294400, 1},
    {1920, 1080, 60, MFVideoFormat_YUY2, 3840, 4147200, 2},
    {1920, 1080, 30, MFVideoFormat_NV12, 1920, 3110400, 2},
    {1920, 1080, 30, MFVideoFormat_RGB32, 7680, 8294400, 1},
    {1920, 1080, 30, MFVideoFormat_YUY2, 3840, 4147200, 2},
    {1280, 720, 60, MFVideoFormat_NV12, 1280, 1382400, 2},
    {1280, 720, 60, MFVideoFormat_RGB32, 5120, 3686400, 1},
    {1280, 720, 60, MFVideoFormat_YUY2, 2560, 1843200, 2},
    {1280, 720, 30, MFVideoFormat_NV12, 1280, 1382400, 2},
    {1280, 720, 30, MFVideoFormat_RGB32, 5120, 3686400, 1},
    {1280, 720, 30, MFVideoFormat_YUY2, 2560, 1843200, 2},
    {640, 360, 30, MFVideoFormat_NV12, 640, 345600, 2},
    {640, 360, 30, MFVideoFormat_RGB32, 2560, 921600, 1},
    {640, 360, 30, MFVideoFormat_YUY2, 1280, 460800, 2},
};
// Keeps kExpected[index] in range when a test loops over kVideoModes. Only the count is compared
// here; a wrong order shows up when the types are read back.
static_assert(std::size(kExpected) == kVideoModes.size());

UINT64 Pair(UINT32 upper, UINT32 lower) {
    // Widened before the shift, since shifting a 32-bit value by 32 bits is undefined. Pair(60, 1)
    // gives 60 x 2^32 + 1 = 257698037761.
    return (UINT64{upper} << 32) | lower;
}

void ExpectType(IMFMediaType* type, const ExpectedType& expected) {
    GUID value{};
    EXPECT_HR(type->GetGUID(MF_MT_MAJOR_TYPE, &value), S_OK);
    EXPECT_TRUE(IsEqualGUID(value, MFMediaType_Video));
    EXPECT_HR(type->GetGUID(MF_MT_SUBTYPE, &value), S_OK);
    EXPECT_TRUE(IsEqualGUID(value, expected.subtype));
    struct Row {
        const GUID& key;
        const char* name;
        UINT32 value;
    };
    // The first four values are the same for every mode; the last three come from the mode's row.
    const Row uint32s[] = {
        {MF_MT_INTERLACE_MODE, "MF_MT_INTERLACE_MODE", 2},
        {MF_MT_ALL_SAMPLES_INDEPENDENT, "MF_MT_ALL_SAMPLES_INDEPENDENT", 1},
        {MF_MT_FIXED_SIZE_SAMPLES, "MF_MT_FIXED_SIZE_SAMPLES", 1},
        {MF_MT_YUV_MATRIX, "MF_MT_YUV_MATRIX", 1},
        {MF_MT_VIDEO_NOMINAL_RANGE, "MF_MT_VIDEO_NOMINAL_RANGE", expected.nominalRange},
        {MF_MT_DEFAULT_STRIDE, "MF_MT_DEFAULT_STRIDE", expected.stride},
        {MF_MT_SAMPLE_SIZE, "MF_MT_SAMPLE_SIZE", expected.sampleSize},
    };
    for (const Row& row : uint32s) {
        // Zeroed for each row, so a failed read can't pass on the value of the row before; no
        // expected value is 0.
        UINT32 actual = 0;
        EXPECT_HR(type->GetUINT32(row.key, &actual), S_OK) << row.name;
        EXPECT_EQ(actual, row.value) << row.name;
    }
    const std::pair<const GUID*, UINT64> uint64s[] = {
        {&MF_MT_FRAME_SIZE, Pair(expected.width, expected.height)},
        {&MF_MT_FRAME_RATE, Pair(expected.fps, 1)},
        {&MF_MT_PIXEL_ASPECT_RATIO, Pair(1, 1)},
    };
    for (const auto& [key, want] : uint64s) {
        UINT64 actual = 0;
        EXPECT_HR(type->GetUINT64(*key, &actual), S_OK);
        EXPECT_EQ(actual, want);
    }
    UINT32 count = 0;
    EXPECT_HR(type->GetCount(&count), S_OK);
    // Two GUIDs, seven 32-bit and three 64-bit values make the twelve, so an attribute added to
    // the type must also be checked above.
    EXPECT_EQ(count, 12u) << "no attribute beyond the twelve offered";
}

TEST(VideoMediaType, EveryModeReadsBackAttributeByAttribute) {
    for (std::size_t index = 0; index < kVideoModes.size(); ++index) {
        SCOPED_TRACE(::testing::Message() << "mode " << index);
        ComPtr<IMFMediaType> type = CreateVideoMediaType(kVideoModes[index]);
        ASSERT_TRUE(type);
        ExpectType(type.Get(), kExpected[index]);
    }
}

// The sizes and rates are written out as plain numbers instead of through Pair, so a mistake in
// that helper can't hide the same mistake in the type.
TEST(VideoMediaType, TheFirstTwoAreTheOriginalPairByteForByte) {
    // 1920 x 1080 and 60 / 1, upper 32 bits first.
    for (std::size_t index : {0u, 1u}) {
        ComPtr<IMFMediaType> type = CreateVideoMediaType(kVideoModes[index]);
        ASSERT_TRUE(type);
        UINT64 size = 0, rate = 0;
        EXPECT_HR(type->GetUINT64(MF_MT_FRAME_SIZE, &size), S_OK);
        EXPECT_HR(type->GetUINT64(MF_MT_FRAME_RATE, &rate), S_OK);
        EXPECT_EQ(size, 8246337209400ull);
        EXPECT_EQ(rate, 257698037761ull);
    }
}

TEST(VideoMediaType, EachTypeIsFoundAsItsOwnMode) {
    for (const VideoMode& mode : kVideoModes) {
        ComPtr<IMFMediaType> type = CreateVideoMediaType(mode);
        ASSERT_TRUE(type);
        const VideoMode* found = nullptr;
        EXPECT_HR(FindVideoMode(type.Get(), &found), S_OK);
        // Compares addresses: the lookup must return the element of kVideoModes itself, which is
        // why the loop takes each mode by reference.
        EXPECT_EQ(found, &mode);
    }
}

TEST(VideoMediaType, TypesOfNoOfferedModeAreNotFound) {
    struct Case {
        const char* what;
        UINT64 size;
        UINT64 rate;
    };
    // Each case misses in its own way: a size not offered, an offered size and rate that aren't
    // offered together, a whole rate not offered, and 60000/1001, about 59.94, which must not be
    // rounded to 60.
    const Case cases[] = {
        {"4:3 size", Pair(800, 600), Pair(30, 1)},
        {"360p at 60", Pair(640, 360), Pair(60, 1)},
        {"1080p at 25", Pair(1920, 1080), Pair(25, 1)},
        {"rate 60000/1001", Pair(1920, 1080), Pair(60000, 1001)},
    };
    for (const Case& c : cases) {
        // Starts from an offered type, so the subtype stays valid and only the size and rate can
        // cause the refusal.
        ComPtr<IMFMediaType> type = CreateVideoMediaType(kVideoModes[0]);
        ASSERT_TRUE(type);
        ASSERT_HR(type->SetUINT64(MF_MT_FRAME_SIZE, c.size), S_OK);
        ASSERT_HR(type->SetUINT64(MF_MT_FRAME_RATE, c.rate), S_OK);
        const VideoMode* found = nullptr;
        EXPECT_HR(FindVideoMode(type.Get(), &found), MF_E_INVALIDMEDIATYPE) << c.what;
        EXPECT_EQ(found, nullptr) << c.what;
    }
}

TEST(VideoMediaType, ATypeWithoutSizeOrRateHasTheFirstModes) {
    ComPtr<IMFMediaType> type;
    ASSERT_HR(MFCreateMediaType(type.Put()), S_OK);
    ASSERT_HR(type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_YUY2), S_OK);
    const VideoMode* found = nullptr;
    EXPECT_HR(FindVideoMode(type.Get(), &found), S_OK);
    // The subtype still chooses: index 2 is the first YUY2 mode, and it has the 1920 x 1080 and 60
    // fps of mode 0.
    EXPECT_EQ(found, &kVideoModes[2]);
}

TEST(VideoMediaType, EachCallMakesAnIndependentType) {
    ComPtr<IMFMediaType> first = CreateVideoMediaType(kVideoModes[0]);
    ComPtr<IMFMediaType> second = CreateVideoMediaType(kVideoModes[0]);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.Get(), second.Get());
    // Writes to one type and reads the other, which would show attributes shared behind two
    // distinct pointers.
    ASSERT_HR(first->SetUINT32(MF_MT_DEFAULT_STRIDE, 1), S_OK);
    UINT32 stride = 0;
    EXPECT_HR(second->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride), S_OK);
    EXPECT_EQ(stride, 1920u);
}

#ifndef _WIN32
class VideoMediaTypeFaults : public ::testing::Test {
  protected:
    // Runs even when an ASSERT leaves the test early, so a planned failure can't reach the next
    // test.
    void TearDown() override { portable::testing::ResetFaults(); }
};

TEST_F(VideoMediaTypeFaults, ARefusedLaterAttributeIsLeftOut) {
    // MF_MT_FRAME_RATE is the second 64-bit attribute set.
    portable::testing::FailCall("IMFAttributes::SetUINT64", 2, E_OUTOFMEMORY);
    ComPtr<IMFMediaType> type = CreateVideoMediaType(kVideoModes[0]);
    ASSERT_TRUE(type);
    UINT64 value = 0;
    EXPECT_HR(type->GetUINT64(MF_MT_FRAME_RATE, &value), MF_E_ATTRIBUTENOTFOUND);
    // Read to show that creation went on past the refused attribute.
    EXPECT_HR(type->GetUINT64(MF_MT_PIXEL_ASPECT_RATIO, &value), S_OK);
    UINT32 sampleSize = 0;
    EXPECT_HR(type->GetUINT32(MF_MT_SAMPLE_SIZE, &sampleSize), S_OK);
    EXPECT_EQ(sampleSize, 3110400u);
    UINT32 count = 0;
    EXPECT_HR(type->GetCount(&count), S_OK);
    EXPECT_EQ(count, 11u);
}

// Each case refuses one call that creation can't do without, and the result must be null rather
// than a partly filled type. The first 64-bit attribute is the frame size; the second, the rate,
// may be missing, as the test above shows.
TEST_F(VideoMediaTypeFaults, NoTypeWithoutItsMajorTypeSubtypeOrFrameSize) {
    struct Case {
        const char* operation;
        unsigned nth;
    };
    for (const Case& c : {Case{"MFCreateMediaType", 1}, Case{"IMFAttributes::SetGUID", 1},
                          Case{"IMFAttributes::SetGUID", 2}, Case{"IMFAttributes::SetUINT64", 1}}) {
        portable::testing::FailCall(c.operation, c.nth, E_OUTOFMEMORY);
        EXPECT_FALSE(CreateVideoMediaType(kVideoModes[1])) << c.operation << " #" << c.nth;
        portable::testing::ResetFaults();
    }
}
#endif

}  // namespace
}  // namespace velmora::kest::camera
