// The profile collection: order, lookup by identifier, removal, and the references it holds.
#include <gtest/gtest.h>

#include "platform/com_ptr.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace velmora::kest::testing {
namespace {

ComPtr<IMFSensorProfile> Profile(REFGUID type, UINT32 index) {
    ComPtr<IMFSensorProfile> profile;
    if (FAILED(MFCreateSensorProfile(type, index, nullptr, profile.Put())))
        return nullptr;
    return profile;
}

class Collection : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_HR(MFCreateSensorProfileCollection(collection.Put()), S_OK);
        legacy = Profile(KSCAMERAPROFILE_Legacy, 0);
        highRate = Profile(KSCAMERAPROFILE_HighFrameRate, 0);
        ASSERT_TRUE(legacy && highRate);
        ASSERT_HR(collection->AddProfile(legacy.Get()), S_OK);
        ASSERT_HR(collection->AddProfile(highRate.Get()), S_OK);
    }
    ComPtr<IMFSensorProfileCollection> collection;
    ComPtr<IMFSensorProfile> legacy;
    ComPtr<IMFSensorProfile> highRate;
};

TEST_F(Collection, KeepsProfilesInTheOrderAdded) {
    CHECK_INTERFACE(collection.Get(), IID_IMFSensorProfileCollection, true);
    CHECK_INTERFACE(collection.Get(), IID_IMFAttributes, false);
    EXPECT_EQ(collection->GetProfileCount(), 2u);
    EXPECT_REF(legacy.Get(), 2);
    ComPtr<IMFSensorProfile> first;
    ASSERT_HR(collection->GetProfile(0, first.Put()), S_OK);
    EXPECT_EQ(first.Get(), legacy.Get());
    ComPtr<IMFSensorProfile> second;
    ASSERT_HR(collection->GetProfile(1, second.Put()), S_OK);
    EXPECT_EQ(second.Get(), highRate.Get());
    ComPtr<IMFSensorProfile> past;
    EXPECT_HR(collection->GetProfile(2, past.Put()), E_INVALIDARG);
    EXPECT_EQ(past.Get(), nullptr);
}

TEST_F(Collection, FindsByTypeAndIndex) {
    SENSORPROFILEID id{KSCAMERAPROFILE_HighFrameRate, 0, 0};
    ComPtr<IMFSensorProfile> found;
    ASSERT_HR(collection->FindProfile(&id, found.Put()), S_OK);
    EXPECT_EQ(found.Get(), highRate.Get());
    id.Index = 1;
    EXPECT_HR(collection->FindProfile(&id, found.Put()), MF_E_NOT_FOUND);
    EXPECT_EQ(found.Get(), nullptr);
}

TEST_F(Collection, RemovalReleasesTheProfile) {
    collection->RemoveProfileByIndex(5);  // past the end: nothing happens
    EXPECT_EQ(collection->GetProfileCount(), 2u);
    collection->RemoveProfileByIndex(0);
    EXPECT_EQ(collection->GetProfileCount(), 1u);
    EXPECT_REF(legacy.Get(), 1);
    SENSORPROFILEID id{KSCAMERAPROFILE_HighFrameRate, 0, 0};
    collection->RemoveProfile(&id);
    EXPECT_EQ(collection->GetProfileCount(), 0u);
    EXPECT_REF(highRate.Get(), 1);
}

TEST_F(Collection, ReleasingTheCollectionReleasesItsProfiles) {
    collection = nullptr;
    EXPECT_REF(legacy.Get(), 1);
    EXPECT_REF(highRate.Get(), 1);
}

}  // namespace
}  // namespace velmora::kest::testing
