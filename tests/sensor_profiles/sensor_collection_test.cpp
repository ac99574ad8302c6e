// The profile collection: order, lookup by identifier, removal, and the references it holds.
#include <gtest/gtest.h>

#include "platform/com_ptr.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace velmora::kest::testing {
namespace {

// Exercises a collection holding two profiles, a legacy one and a high-frame-rate one, both with
// index 0. The fixture keeps its own reference to each, so the reference counts show what the
// collection holds: 2 while a profile is in it, 1 once it has been removed or the collection is
// gone.
ComPtr<IMFSensorProfile> Profile(REFGUID type, UINT32 index) {
    ComPtr<IMFSensorProfile> profile;
    if (FAILED(MFCreateSensorProfile(type, index, nullptr, profile.Put())))
        return nullptr;
    return profile;
}

class Collection : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_HR(MFCreateSensorProfileCollection(collection_.Put()), S_OK);
        legacy_ = Profile(KSCAMERAPROFILE_Legacy, 0);
        highRate_ = Profile(KSCAMERAPROFILE_HighFrameRate, 0);
        // Profile returns null on failure; stopping here keeps the tests from using a missing
        // profile.
        ASSERT_TRUE(legacy_ && highRate_);
        ASSERT_HR(collection_->AddProfile(legacy_.Get()), S_OK);
        ASSERT_HR(collection_->AddProfile(highRate_.Get()), S_OK);
    }
    ComPtr<IMFSensorProfileCollection> collection_;
    ComPtr<IMFSensorProfile> legacy_;
    ComPtr<IMFSensorProfile> highRate_;
};

TEST_F(Collection, KeepsProfilesInTheOrderAdded) {
    CHECK_INTERFACE(collection_.Get(), IID_IMFSensorProfileCollection, true);
    CHECK_INTERFACE(collection_.Get(), IID_IMFAttributes, false);
    EXPECT_EQ(collection_->GetProfileCount(), 2u);
    EXPECT_REF(legacy_.Get(), 2);
    ComPtr<IMFSensorProfile> first;
    ASSERT_HR(collection_->GetProfile(0, first.Put()), S_OK);
    EXPECT_EQ(first.Get(), legacy_.Get());
    ComPtr<IMFSensorProfile> second;
    ASSERT_HR(collection_->GetProfile(1, second.Put()), S_OK);
    EXPECT_EQ(second.Get(), highRate_.Get());
    ComPtr<IMFSensorProfile> past;
    // Positions run from 0 to count - 1, so with two profiles 2 is the first invalid one.
    EXPECT_HR(collection_->GetProfile(2, past.Put()), E_INVALIDARG);
    EXPECT_EQ(past.Get(), nullptr);
}

TEST_F(Collection, FindsByTypeAndIndex) {
    SENSORPROFILEID id{KSCAMERAPROFILE_HighFrameRate, 0, 0};
    ComPtr<IMFSensorProfile> found;
    ASSERT_HR(collection_->FindProfile(&id, found.Put()), S_OK);
    EXPECT_EQ(found.Get(), highRate_.Get());
    id.Index = 1;
    // The reference was filled by the find above, so null afterwards shows that a miss does not
    // leave the earlier profile behind.
    EXPECT_HR(collection_->FindProfile(&id, found.Put()), MF_E_NOT_FOUND);
    EXPECT_EQ(found.Get(), nullptr);
}

TEST_F(Collection, RemovalReleasesTheProfile) {
    collection_->RemoveProfileByIndex(5);  // past the end: nothing happens
    EXPECT_EQ(collection_->GetProfileCount(), 2u);
    collection_->RemoveProfileByIndex(0);
    EXPECT_EQ(collection_->GetProfileCount(), 1u);
    EXPECT_REF(legacy_.Get(), 1);
    SENSORPROFILEID id{KSCAMERAPROFILE_HighFrameRate, 0, 0};
    // Removal by identifier still finds the high-rate profile after the removal of position 0 has
    // left it alone in the collection.
    collection_->RemoveProfile(&id);
    EXPECT_EQ(collection_->GetProfileCount(), 0u);
    EXPECT_REF(highRate_.Get(), 1);
}

TEST_F(Collection, ReleasingTheCollectionReleasesItsProfiles) {
    // This was the only reference to the collection, so it is destroyed here and each profile
    // falls from 2 references to 1.
    collection_ = nullptr;
    EXPECT_REF(legacy_.Get(), 1);
    EXPECT_REF(highRate_.Get(), 1);
}

}  // namespace
}  // namespace velmora::kest::testing
