// Planned failures of the two creating functions leave nothing behind.
#include <gtest/gtest.h>

#include "platform/portable/testing.h"
#include "tests/support/hresult.h"

namespace velmora::kest::testing {
namespace {

namespace seams = ::velmora::kest::portable::testing;

// Plans a failure for one named call at a time, then checks that the creating function returns
// exactly the planned result and nulls its output.
TEST(SensorProfileFaults, PlannedCreationFailuresReachTheCaller) {
    seams::ResetFaults();
    seams::FailCall("MFCreateSensorProfile", 1, E_OUTOFMEMORY);
    // The variable's own address serves as a non-null junk value, so the null below must have been
    // written by the call.
    IMFSensorProfile* profile = reinterpret_cast<IMFSensorProfile*>(&profile);
    EXPECT_HR(MFCreateSensorProfile(KSCAMERAPROFILE_Legacy, 0, nullptr, &profile), E_OUTOFMEMORY);
    EXPECT_EQ(profile, nullptr);

    seams::FailCall("MFCreateSensorProfileCollection", 1, E_FAIL);
    IMFSensorProfileCollection* collection =
        reinterpret_cast<IMFSensorProfileCollection*>(&collection);
    EXPECT_HR(MFCreateSensorProfileCollection(&collection), E_FAIL);
    EXPECT_EQ(collection, nullptr);

    // The profile's attribute store is its own MFCreateAttributes store.
    seams::FailCall("MFCreateAttributes", 1, E_OUTOFMEMORY);
    EXPECT_HR(MFCreateSensorProfile(KSCAMERAPROFILE_Legacy, 0, nullptr, &profile), E_OUTOFMEMORY);
    EXPECT_EQ(profile, nullptr);
    // The fault plan lives outside this test; clearing it keeps it from reaching later ones.
    seams::ResetFaults();
}

}  // namespace
}  // namespace velmora::kest::testing
