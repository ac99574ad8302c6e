// IsMediaTypeSupported: filters like the camera's against the formats it offers and others.
#include <gtest/gtest.h>

#include "platform/com_ptr.h"
#include "tests/support/hresult.h"

namespace velmora::kest::testing {
namespace {

// Puts filter texts on a profile and asks whether it admits a 1920 by 1080 video type of a given
// subtype and rate. Video builds that type, and the table pairs each filter with the expected
// answer. A second test shows that a filter binds only the stream it was added for.
ComPtr<IMFMediaType> Video(REFGUID subtype, UINT32 width, UINT32 height, UINT32 rate) {
    ComPtr<IMFMediaType> type;
    if (FAILED(MFCreateMediaType(type.Put())))
        return nullptr;
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    // Width goes in the upper 32 bits and height in the lower; the rate below is packed the same
    // way, as numerator over a denominator of 1.
    type->SetUINT64(MF_MT_FRAME_SIZE, (UINT64{width} << 32) | height);
    type->SetUINT64(MF_MT_FRAME_RATE, (UINT64{rate} << 32) | 1);
    return type;
}

struct FilterCase {
    const WCHAR* filter;
    GUID subtype;
    UINT32 rate;
    BOOL supported;
};

TEST(SensorProfileFilter, EvaluatesResolutionRateAndSubtype) {
    // Conditions joined by semicolons must all hold, and one with no value restricts nothing.
    // Groups joined by commas are alternatives: ((SUT==RGB32),(FRT>=60,1)) admits NV12 at 60
    // through its second group, but with 90 in place of 60 neither group matches. Unbalanced
    // brackets or an unknown name such as XYZ give FALSE, while the query itself still returns
    // S_OK.
    const FilterCase cases[] = {
        {KEST_WIDE("((RES==;FRT==;SUT==))"), MFVideoFormat_NV12, 60, TRUE},
        {KEST_WIDE("((RES==;FRT==;SUT==))"), MFVideoFormat_RGB32, 60, TRUE},
        {KEST_WIDE("((RES==;FRT==;SUT==))"), MFVideoFormat_NV12, 30, TRUE},
        {KEST_WIDE("((RES==;FRT<=30,1;SUT==))"), MFVideoFormat_NV12, 60, FALSE},
        {KEST_WIDE("((RES==;FRT<=30,1;SUT==))"), MFVideoFormat_NV12, 30, TRUE},
        {KEST_WIDE("((RES==;FRT>=60,1;SUT==))"), MFVideoFormat_NV12, 60, TRUE},
        {KEST_WIDE("((RES==;FRT>=60,1;SUT==))"), MFVideoFormat_RGB32, 60, TRUE},
        {KEST_WIDE("((RES==;FRT>=60,1;SUT==))"), MFVideoFormat_NV12, 30, FALSE},
        {KEST_WIDE("((RES==1920,1080;FRT==;SUT==NV12))"), MFVideoFormat_NV12, 60, TRUE},
        {KEST_WIDE("((RES==1280,720;FRT==;SUT==))"), MFVideoFormat_NV12, 60, FALSE},
        {KEST_WIDE("((RES==;FRT==;SUT==RGB32))"), MFVideoFormat_NV12, 60, FALSE},
        {KEST_WIDE("((SUT==RGB32),(FRT>=60,1))"), MFVideoFormat_NV12, 60, TRUE},
        {KEST_WIDE("((SUT==RGB32),(FRT>=90,1))"), MFVideoFormat_NV12, 60, FALSE},
        {KEST_WIDE("(RES==;FRT>=60,1"), MFVideoFormat_NV12, 60, FALSE},
        {KEST_WIDE("((XYZ==1))"), MFVideoFormat_NV12, 60, FALSE},
    };
    for (const FilterCase& c : cases) {
        ComPtr<IMFSensorProfile> profile;
        ASSERT_HR(MFCreateSensorProfile(KSCAMERAPROFILE_Legacy, 0, nullptr, profile.Put()), S_OK);
        ASSERT_HR(profile->AddProfileFilter(0, c.filter), S_OK);
        ComPtr<IMFMediaType> type = Video(c.subtype, 1920, 1080, c.rate);
        ASSERT_TRUE(type);
        // Neither TRUE nor FALSE, so the comparison fails if the call leaves it unwritten.
        BOOL supported = 7;
        EXPECT_HR(profile->IsMediaTypeSupported(0, type.Get(), &supported), S_OK);
        EXPECT_EQ(supported, c.supported)
            << "filter "
            << std::string(c.filter, c.filter + std::char_traits<WCHAR>::length(c.filter)) << " at "
            << c.rate << " frames per second";
    }
}

TEST(SensorProfileFilter, AStreamWithoutAFilterIsNotRestricted) {
    ComPtr<IMFSensorProfile> profile;
    ASSERT_HR(MFCreateSensorProfile(KSCAMERAPROFILE_Legacy, 0, nullptr, profile.Put()), S_OK);
    ASSERT_HR(profile->AddProfileFilter(0, KEST_WIDE("((RES==;FRT<=30,1;SUT==))")), S_OK);
    // At 60 frames per second this type breaks stream 0's limit of 30, so being admitted on stream
    // 1 shows that the filter did not carry over.
    ComPtr<IMFMediaType> type = Video(MFVideoFormat_NV12, 1920, 1080, 60);
    ASSERT_TRUE(type);
    // Starts as the opposite of the expected answer, so the call has to write it.
    BOOL supported = FALSE;
    EXPECT_HR(profile->IsMediaTypeSupported(1, type.Get(), &supported), S_OK);
    EXPECT_TRUE(supported);
    EXPECT_HR(profile->IsMediaTypeSupported(0, nullptr, &supported), E_POINTER);
}

}  // namespace
}  // namespace velmora::kest::testing
