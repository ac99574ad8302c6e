// MFGetSystemTime follows the layer's clock in 100-nanosecond units, so the test clock
// drives it together with the performance counter.
#include <gtest/gtest.h>

#include "platform/api.h"
#include "platform/portable/testing.h"

namespace {

namespace seams = velmora::kest::portable::testing;

TEST(SystemTime, FollowsTheManualClockInHundredsOfNanoseconds) {
    seams::UseManualClock(123456789);
    EXPECT_EQ(MFGetSystemTime(), 1234567);
    seams::AdvanceClock(10);  // 123456799: the rest below 100 ns is dropped
    EXPECT_EQ(MFGetSystemTime(), 1234567);
    seams::AdvanceClock(1);
    EXPECT_EQ(MFGetSystemTime(), 1234568);
    seams::SetClock(5000000000);
    EXPECT_EQ(MFGetSystemTime(), 50000000);
    LARGE_INTEGER counter{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    EXPECT_EQ(counter.QuadPart * 10000000 / frequency.QuadPart, MFGetSystemTime());
    seams::UseSystemClock();
}

TEST(SystemTime, SystemClockNeverGoesBackwards) {
    seams::UseSystemClock();
    MFTIME previous = MFGetSystemTime();
    for (int i = 0; i < 10000; ++i) {
        MFTIME now = MFGetSystemTime();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

}  // namespace
