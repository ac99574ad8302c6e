// One sensor profile: identifier, interfaces, attributes, and the filter and constraint text
// it keeps verbatim for the Frame Server.
#include <gtest/gtest.h>

#include <string>

#include "platform/com_ptr.h"
#include "platform/sensor_profile.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace velmora::kest::testing {
namespace {

using WideString = std::basic_string<WCHAR>;
using portable::IID_ISensorProfileContents;
using portable::ISensorProfileContents;

// Checks a single profile through its public interfaces and, where the object offers it, through
// ISensorProfileContents, which reads stored text back. Contents asks for that interface and
// Filter copies one stream's text out of it. The tests that depend on reading back skip themselves
// when the interface is absent, while those on identity and attributes run against any
// implementation.
const WCHAR kCappedRateFilter[] = KEST_WIDE("((RES==;FRT<=30,1;SUT==))");
const WCHAR kHighRateFilter[] = KEST_WIDE("((RES==;FRT>=60,1;SUT==))");

// What the profile holds for `streamId`, or an empty reference when it cannot say.
ComPtr<ISensorProfileContents> Contents(IMFSensorProfile* profile) {
    ComPtr<ISensorProfileContents> contents;
    // A refusal is turned into null, which the callers take as the sign to skip.
    if (FAILED(profile->QueryInterface(IID_ISensorProfileContents, contents.PutVoid())))
        return nullptr;
    return contents;
}

WideString Filter(ISensorProfileContents* contents, UINT32 streamId) {
    LPWSTR text = nullptr;
    if (FAILED(contents->GetProfileFilter(streamId, &text)))
        return WideString(KEST_WIDE("<none>"));
    WideString result(text);
    CoTaskMemFree(text);
    return result;
}

TEST(SensorProfile, KeepsItsIdentifierAndAnswersItsInterfaces) {
    ComPtr<IMFSensorProfile> profile;
    ASSERT_HR(MFCreateSensorProfile(KSCAMERAPROFILE_HighFrameRate, 3, nullptr, profile.Put()),
              S_OK);
    EXPECT_REF(profile.Get(), 1);
    SENSORPROFILEID id{};
    // A junk value, to show that GetProfileId writes this member as 0 too.
    id.Unused = 77;
    ASSERT_HR(profile->GetProfileId(&id), S_OK);
    EXPECT_TRUE(IsEqualGUID(id.Type, KSCAMERAPROFILE_HighFrameRate));
    EXPECT_EQ(id.Index, 3u);
    EXPECT_EQ(id.Unused, 0u);
    CHECK_INTERFACE(profile.Get(), IID_IUnknown, true);
    CHECK_INTERFACE(profile.Get(), IID_IMFSensorProfile, true);
    CHECK_INTERFACE(profile.Get(), IID_IMFAttributes, true);
    CHECK_INTERFACE(profile.Get(), IID_IMFMediaType, false);
    EXPECT_HR(profile->GetProfileId(nullptr), E_POINTER);
}

TEST(SensorProfile, AttributesAreTheProfilesOwnAndReleaseTheProfile) {
    ComPtr<IMFSensorProfile> profile;
    ASSERT_HR(MFCreateSensorProfile(KSCAMERAPROFILE_Legacy, 0, nullptr, profile.Put()), S_OK);
    {
        ComPtr<IMFAttributes> attributes;
        ASSERT_HR(profile->QueryInterface(IID_IMFAttributes, attributes.PutVoid()), S_OK);
        // The attributes interface holds the profile alive: one reference from the test's pointer
        // and one from this interface.
        EXPECT_REF(profile.Get(), 2);
        ASSERT_HR(attributes->SetUINT32(MF_DEVICESTREAM_STREAM_ID, 4), S_OK);
        ComPtr<IMFSensorProfile> back;
        ASSERT_HR(attributes->QueryInterface(IID_IMFSensorProfile, back.PutVoid()), S_OK);
        // Going to the attributes and back must lead to the same object, as COM's identity rules
        // ask.
        EXPECT_EQ(back.Get(), profile.Get());
        ComPtr<IMFAttributes> again;
        ASSERT_HR(profile->QueryInterface(IID_IMFAttributes, again.PutVoid()), S_OK);
        UINT32 value = 0;
        // A second query reaches the same store, so the 4 set through the first interface is
        // visible here.
        EXPECT_HR(again->GetUINT32(MF_DEVICESTREAM_STREAM_ID, &value), S_OK);
        EXPECT_EQ(value, 4u);
    }
    // All three interfaces taken in the block are released by now, so only the test's own
    // reference is left.
    EXPECT_REF(profile.Get(), 1);
}

TEST(SensorProfile, FiltersAreKeptVerbatimPerStream) {
    ComPtr<IMFSensorProfile> profile;
    ASSERT_HR(MFCreateSensorProfile(KSCAMERAPROFILE_Legacy, 0, nullptr, profile.Put()), S_OK);
    ComPtr<ISensorProfileContents> contents = Contents(profile.Get());
    if (!contents)
        GTEST_SKIP() << "the system's mfsensorgroup.dll made the profile; it has no read-back";
    EXPECT_HR(profile->AddProfileFilter(0, kCappedRateFilter), S_OK);
    EXPECT_HR(profile->AddProfileFilter(1, kHighRateFilter), S_OK);
    EXPECT_EQ(Filter(contents.Get(), 0), WideString(kCappedRateFilter));
    EXPECT_EQ(Filter(contents.Get(), 1), WideString(kHighRateFilter));
    // The capped filter is 25 characters long: two brackets at each end, 5 for RES==, 9 for
    // FRT<=30,1, 5 for SUT== and two semicolons. The terminator is not counted.
    EXPECT_EQ(Filter(contents.Get(), 0).size(), 25u);
    LPWSTR none = reinterpret_cast<LPWSTR>(&none);
    EXPECT_HR(contents->GetProfileFilter(2, &none), MF_E_NOT_FOUND);
    EXPECT_EQ(none, nullptr);

    // A second filter for the same stream replaces the first instead of being added to it.
    EXPECT_HR(profile->AddProfileFilter(0, kHighRateFilter), S_OK);
    EXPECT_EQ(Filter(contents.Get(), 0), WideString(kHighRateFilter));
    EXPECT_HR(profile->AddProfileFilter(0, nullptr), E_INVALIDARG);
}

TEST(SensorProfile, ConstraintTextAndBlockedControlsAreStored) {
    const WCHAR constraints[] = KEST_WIDE("(!exists(MF_DEVICESTREAM_STREAM_ID))");
    ComPtr<IMFSensorProfile> withText;
    ComPtr<IMFSensorProfile> without;
    ASSERT_HR(MFCreateSensorProfile(KSCAMERAPROFILE_Legacy, 1, constraints, withText.Put()), S_OK);
    ASSERT_HR(MFCreateSensorProfile(KSCAMERAPROFILE_Legacy, 2, nullptr, without.Put()), S_OK);
    ComPtr<ISensorProfileContents> contents = Contents(withText.Get());
    ComPtr<ISensorProfileContents> noText = Contents(without.Get());
    if (!contents || !noText)
        GTEST_SKIP() << "the system's mfsensorgroup.dll made the profile; it has no read-back";
    LPWSTR text = nullptr;
    ASSERT_HR(contents->GetConstraints(&text), S_OK);
    EXPECT_EQ(WideString(text), WideString(constraints));
    CoTaskMemFree(text);
    // No text is reported as S_FALSE, which still passes a SUCCEEDED check, so a caller must look
    // at the pointer. The variable still holds the address freed above, so the null has to be
    // written by this call.
    EXPECT_HR(noText->GetConstraints(&text), S_FALSE);
    EXPECT_EQ(text, nullptr);

    EXPECT_HR(withText->AddBlockedControl(KEST_WIDE("KSPROPERTY_CAMERACONTROL_FOCUS")), S_OK);
    EXPECT_EQ(contents->GetBlockedControlCount(), 1u);
    ASSERT_HR(contents->GetBlockedControl(0, &text), S_OK);
    EXPECT_EQ(WideString(text), WideString(KEST_WIDE("KSPROPERTY_CAMERACONTROL_FOCUS")));
    CoTaskMemFree(text);
    // One control is stored, so index 1 is already past the end.
    EXPECT_HR(contents->GetBlockedControl(1, &text), E_INVALIDARG);
    EXPECT_HR(withText->AddBlockedControl(nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace velmora::kest::testing
