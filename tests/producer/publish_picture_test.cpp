// kest_producer_publish_picture against the camera's side of the channel: what reaches the
// slot, what a refused picture leaves behind (nothing), memory, and the pacing of
// kest_producer_sleep_until_next_frame.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "channel/camera_channel_name.h"
#include "channel/channel_view.h"
#include "channel/frame_channel.h"
#include "channel/frame_channel_layout.h"
#include "producer/frame_schedule.h"
#include "producer/kest_producer.h"
#include "producer/picture_scaler.h"
#include "producer/producer_client.h"
#include "tests/producer/test_pictures.h"
#include "tests/support/object_names.h"
#include "tests/support/replaced_allocation.h"

namespace velmora::kest::camera {
namespace {

using testing::MakeQuadrantPicture;
using testing::Sample;
using testing::TestPicture;

constexpr Sample kQuadrants[4] = {
    {230, 20, 20, 255}, {20, 200, 40, 255}, {30, 40, 220, 255}, {240, 240, 60, 255}};

class PublishPictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
        testing::RemoveSection(kFrameChannelName);
        ASSERT_TRUE(camera_.Open());
        ASSERT_EQ(producer_.Open(), KEST_PRODUCER_OK);
    }
    void TearDown() override {
        velmora::kest::testing::RefuseAllocationsFrom(0);
        producer_.Close();
        testing::RemoveSection(kFrameChannelName);
    }

    std::vector<std::uint8_t> Section() const {
        const auto bytes = camera_.MappedBytes();
        return {bytes.begin(), bytes.end()};
    }
    // Without allocating: also while allocations are refused.
    bool SectionIs(const std::vector<std::uint8_t>& bytes) const {
        const auto now = camera_.MappedBytes();
        return now.size() == bytes.size() && std::memcmp(now.data(), bytes.data(), now.size()) == 0;
    }

    FrameChannel camera_;
    ProducerClient producer_;
};

std::vector<std::uint8_t> Rendered(const KestProducerPicture& picture) {
    std::vector<std::uint8_t> frame(kFrameBytes);
    PictureScaler scaler;
    EXPECT_TRUE(scaler.Prepare(picture));
    scaler.Render(picture, frame);
    return frame;
}

TEST_F(PublishPictureTest, APictureReachesTheCameraFittedAndWithItsStamp) {
    const TestPicture picture =
        MakeQuadrantPicture(KEST_PRODUCER_FORMAT_RGB24, 640, 480, kQuadrants, 5);
    ASSERT_EQ(producer_.PublishPicture(picture.picture, 77), KEST_PRODUCER_OK);

    std::vector<std::uint8_t> read(kFrameBytes);
    std::uint64_t stamp = 0;
    const ChannelView view = ChannelView::Validate(camera_.MappedBytes());
    ASSERT_TRUE(view.ReadLatestFrame(read, kFrameStride, stamp));
    EXPECT_EQ(view.LatestSequence(), 1u);
    EXPECT_EQ(stamp, 77u);
    EXPECT_TRUE(read == Rendered(picture.picture));
    // A corner bar and the middle of the top left quadrant, as the camera reads them
    // (libyuv's enlarging may take up to 2 off).
    EXPECT_EQ(read[0], 0);
    EXPECT_EQ(read[3], 255);
    const std::size_t middle = 270 * kFrameStride + 600 * 4;
    EXPECT_NEAR(read[middle], 20, 2);       // blue
    EXPECT_NEAR(read[middle + 2], 230, 2);  // red

    // One numbering with the frame-sized publish.
    const std::vector<std::uint8_t> plain(kFrameBytes, 9);
    ASSERT_EQ(producer_.Publish(plain.data(), plain.size(), 78), KEST_PRODUCER_OK);
    const TestPicture gray = MakeQuadrantPicture(KEST_PRODUCER_FORMAT_GRAY8, 2, 2, kQuadrants);
    ASSERT_EQ(producer_.PublishPicture(gray.picture, 79), KEST_PRODUCER_OK);
    ASSERT_TRUE(view.ReadLatestFrame(read, kFrameStride, stamp));
    EXPECT_EQ(view.LatestSequence(), 3u);
    EXPECT_EQ(stamp, 79u);
    EXPECT_TRUE(read == Rendered(gray.picture));
}

TEST_F(PublishPictureTest, RefusedPicturesPublishNothingAndEachSaysWhy) {
    const TestPicture bgra = MakeQuadrantPicture(KEST_PRODUCER_FORMAT_BGRA, 640, 480, kQuadrants);
    const TestPicture i420 = MakeQuadrantPicture(KEST_PRODUCER_FORMAT_I420, 640, 480, kQuadrants);
    const TestPicture nv12 = MakeQuadrantPicture(KEST_PRODUCER_FORMAT_NV12, 640, 480, kQuadrants);
    const TestPicture yuy2 = MakeQuadrantPicture(KEST_PRODUCER_FORMAT_YUY2, 640, 480, kQuadrants);
    struct Case {
        const char* what;
        const TestPicture* base;
        std::function<void(KestProducerPicture&)> change;
        KestProducerResult expected;
    };
    using P = KestProducerPicture;
    const Case cases[] = {
        {"format 0", &bgra, [](P& p) { p.format = 0; }, KEST_PRODUCER_UNKNOWN_FORMAT},
        {"format 13", &bgra, [](P& p) { p.format = 13; }, KEST_PRODUCER_UNKNOWN_FORMAT},
        {"format -1", &bgra, [](P& p) { p.format = -1; }, KEST_PRODUCER_UNKNOWN_FORMAT},
        {"matrix 2", &i420, [](P& p) { p.matrix = 2; }, KEST_PRODUCER_UNKNOWN_COLOR_ENCODING},
        {"range 7", &bgra, [](P& p) { p.range = 7; }, KEST_PRODUCER_UNKNOWN_COLOR_ENCODING},
        {"width 0", &bgra, [](P& p) { p.width = 0; }, KEST_PRODUCER_BAD_SIZE},
        {"width 1", &bgra, [](P& p) { p.width = 1; }, KEST_PRODUCER_BAD_SIZE},
        {"height 1", &bgra, [](P& p) { p.height = 1; }, KEST_PRODUCER_BAD_SIZE},
        {"I420 odd width", &i420, [](P& p) { p.width = 639; }, KEST_PRODUCER_BAD_SIZE},
        {"I420 odd height", &i420, [](P& p) { p.height = 479; }, KEST_PRODUCER_BAD_SIZE},
        {"NV12 odd height", &nv12, [](P& p) { p.height = 479; }, KEST_PRODUCER_BAD_SIZE},
        {"YUY2 odd width", &yuy2, [](P& p) { p.width = 639; }, KEST_PRODUCER_BAD_SIZE},
        {"width 7681", &bgra, [](P& p) { p.width = 7681; }, KEST_PRODUCER_PICTURE_TOO_LARGE},
        {"height 4321", &bgra, [](P& p) { p.height = 4321; }, KEST_PRODUCER_PICTURE_TOO_LARGE},
        {"width 2^32-1", &bgra, [](P& p) { p.width = UINT32_MAX; },
         KEST_PRODUCER_PICTURE_TOO_LARGE},
        {"no plane", &bgra, [](P& p) { p.planes[0] = nullptr; }, KEST_PRODUCER_NULL_PLANE},
        {"no V plane", &i420, [](P& p) { p.planes[2] = nullptr; }, KEST_PRODUCER_NULL_PLANE},
        {"no UV plane", &nv12, [](P& p) { p.planes[1] = nullptr; }, KEST_PRODUCER_NULL_PLANE},
        {"row stride short by one", &bgra, [](P& p) { p.strides[0] = 640 * 4 - 1; },
         KEST_PRODUCER_BAD_STRIDE},
        {"U stride short by one", &i420, [](P& p) { p.strides[1] = 319; },
         KEST_PRODUCER_BAD_STRIDE},
        {"UV stride short by one", &nv12, [](P& p) { p.strides[1] = 639; },
         KEST_PRODUCER_BAD_STRIDE},
        {"stride above 2^31-1", &yuy2, [](P& p) { p.strides[0] = std::size_t{INT_MAX} + 1; },
         KEST_PRODUCER_BAD_STRIDE},
        // libyuv finds a row by its number times the stride in int: every row must lie
        // within 2^31-1 bytes of the plane's start, the 240 chroma rows as the 480 luma rows.
        {"luma rows spanning 2^31 bytes", &i420,
         [](P& p) { p.strides[0] = std::size_t{INT_MAX} / 480 + 1; }, KEST_PRODUCER_BAD_STRIDE},
        {"U rows spanning 2^31 bytes", &i420,
         [](P& p) { p.strides[1] = std::size_t{INT_MAX} / 240 + 1; }, KEST_PRODUCER_BAD_STRIDE},
        {"UV rows spanning 2^31 bytes", &nv12,
         [](P& p) { p.strides[1] = std::size_t{INT_MAX} / 240 + 1; }, KEST_PRODUCER_BAD_STRIDE},
    };
    // One accepted picture first, so that "nothing" is a slot and a number left unchanged.
    ASSERT_EQ(producer_.PublishPicture(bgra.picture, 1), KEST_PRODUCER_OK);
    const std::vector<std::uint8_t> before = Section();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KestProducerPicture picture = c.base->picture;
        c.change(picture);
        EXPECT_EQ(producer_.PublishPicture(picture, 2), c.expected);
        EXPECT_TRUE(SectionIs(before));
    }
    EXPECT_EQ(kest_producer_publish_picture(nullptr, &bgra.picture, 2),
              KEST_PRODUCER_INVALID_ARGUMENT);
    // Another camera's handle: this one's producer holds camera 1.
    KestProducer* handle = nullptr;
    ASSERT_EQ(kest_producer_open_camera(2, &handle), KEST_PRODUCER_OK);
    EXPECT_EQ(kest_producer_publish_picture(handle, nullptr, 2), KEST_PRODUCER_INVALID_ARGUMENT);
    kest_producer_close(handle);
    testing::RemoveSection(CameraChannelName(2));
    EXPECT_TRUE(SectionIs(before));

    // What the formats allow: odd sizes where the chroma layout has room, the largest size,
    // planes a format does not use left null, and padded strides.
    const TestPicture oddBgra =
        MakeQuadrantPicture(KEST_PRODUCER_FORMAT_BGRA, 641, 481, kQuadrants);
    EXPECT_EQ(producer_.PublishPicture(oddBgra.picture, 3), KEST_PRODUCER_OK);
    const TestPicture oddYuy2 =
        MakeQuadrantPicture(KEST_PRODUCER_FORMAT_YUY2, 640, 481, kQuadrants, 1);
    EXPECT_EQ(producer_.PublishPicture(oddYuy2.picture, 4), KEST_PRODUCER_OK);
    const TestPicture oddI444 =
        MakeQuadrantPicture(KEST_PRODUCER_FORMAT_I444, 641, 481, kQuadrants);
    EXPECT_EQ(producer_.PublishPicture(oddI444.picture, 5), KEST_PRODUCER_OK);
    const TestPicture largest =
        MakeQuadrantPicture(KEST_PRODUCER_FORMAT_NV12, 7680, 4320, kQuadrants, 3);
    EXPECT_EQ(producer_.PublishPicture(largest.picture, 6), KEST_PRODUCER_OK);
    EXPECT_EQ(ChannelView::Validate(camera_.MappedBytes()).LatestSequence(), 5u);
}

TEST_F(PublishPictureTest, APictureWithoutMemoryForItsScalingPublishesNothing) {
    // 640x480 YUY2 is split into 0.6 MB of planes before it is enlarged, 1280x960 into 2.4 MB.
    const TestPicture picture =
        MakeQuadrantPicture(KEST_PRODUCER_FORMAT_YUY2, 640, 480, kQuadrants);
    ASSERT_EQ(producer_.PublishPicture(picture.picture, 1), KEST_PRODUCER_OK) << "warm up";
    const TestPicture larger =
        MakeQuadrantPicture(KEST_PRODUCER_FORMAT_YUY2, 1280, 960, kQuadrants);
    const std::vector<std::uint8_t> before = Section();
    velmora::kest::testing::RefuseAllocationsFrom(1 << 20);
    EXPECT_EQ(producer_.PublishPicture(larger.picture, 2), KEST_PRODUCER_OUT_OF_MEMORY);
    EXPECT_TRUE(SectionIs(before)) << "no slot marked, no number taken";
    // What was had before is kept: the smaller picture still publishes.
    EXPECT_EQ(producer_.PublishPicture(picture.picture, 3), KEST_PRODUCER_OK);
    velmora::kest::testing::RefuseAllocationsFrom(0);
    EXPECT_EQ(producer_.PublishPicture(larger.picture, 4), KEST_PRODUCER_OK);
    EXPECT_EQ(ChannelView::Validate(camera_.MappedBytes()).LatestSequence(), 3u);
}

TEST_F(PublishPictureTest, PicturesOfOneSizeAllocateOnlyForTheFirst) {
    const TestPicture pictures[] = {
        MakeQuadrantPicture(KEST_PRODUCER_FORMAT_RGB24, 1280, 720, kQuadrants),
        MakeQuadrantPicture(KEST_PRODUCER_FORMAT_I420, 3840, 2160, kQuadrants),
        MakeQuadrantPicture(KEST_PRODUCER_FORMAT_UYVY, 640, 480, kQuadrants),
    };
    for (const TestPicture& picture : pictures) {
        SCOPED_TRACE(testing::FormatName(KestProducerPixelFormat(picture.picture.format)));
        ASSERT_EQ(producer_.PublishPicture(picture.picture, 1), KEST_PRODUCER_OK);
        const long before = velmora::kest::testing::AllocationCount();
        for (std::uint64_t stamp = 2; stamp < 5; ++stamp)
            ASSERT_EQ(producer_.PublishPicture(picture.picture, stamp), KEST_PRODUCER_OK);
        EXPECT_EQ(velmora::kest::testing::AllocationCount() - before, 0);
    }
}

using Clock = FrameSchedule::Clock;

Clock::time_point At(std::int64_t nanoseconds) {
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanoseconds)));
}

TEST(FrameScheduleTest, FrameTimesCountFromTheStartWithoutDrift) {
    const Clock::time_point start = At(1000);
    struct Case {
        std::uint32_t numerator, denominator;
        std::uint64_t index;
        std::int64_t expectedNanoseconds;
    };
    const Case cases[] = {
        {30, 1, 0, 0},
        {30, 1, 1, 33333333},
        {30, 1, 30, 1000000000},
        {30, 1, 31, 1033333333},
        {30000, 1001, 1, 33366666},
        {30000, 1001, 30000, 1001000000000},
        {30000, 1001, 29999, 1000966633333},
        {1, 4294967295u, 1, 4294967295000000000},
        // A day at 240 frames a second: products that would pass 64 bits done whole.
        {240, 1, 240ull * 86400, 86400000000000},
        {4294967295u, 4294967291u, 4294967295ull * 2 + 7, 8589934588999999993},
    };
    for (const Case& c : cases) {
        const FrameSchedule schedule(start, c.numerator, c.denominator);
        EXPECT_EQ((schedule.Due(c.index) - start).count(),
                  std::chrono::duration_cast<Clock::duration>(
                      std::chrono::nanoseconds(c.expectedNanoseconds))
                      .count())
            << c.numerator << "/" << c.denominator << " frame " << c.index;
    }
}

TEST(FrameScheduleTest, PacingWaitsAPeriodACallAndStartsAgainAfterAStall) {
    constexpr std::int64_t kPeriod = 40000000;  // 25 frames a second
    FramePacing pacing;
    // The first call starts the count: its frame time is now, so it waits one period.
    EXPECT_EQ(pacing.Next(At(0), 25, 1), At(kPeriod));
    // On time and a little early: the next frame time, counted from the start.
    EXPECT_EQ(pacing.Next(At(kPeriod), 25, 1), At(2 * kPeriod));
    EXPECT_EQ(pacing.Next(At(2 * kPeriod - 5000000), 25, 1), At(3 * kPeriod));
    // Late by less than a period: no wait, and the frame after keeps its time.
    EXPECT_EQ(pacing.Next(At(4 * kPeriod + 10), 25, 1), At(4 * kPeriod + 10));
    EXPECT_EQ(pacing.Next(At(4 * kPeriod + 20), 25, 1), At(5 * kPeriod));
    // A period late or more: no wait, and the count starts again from then.
    EXPECT_EQ(pacing.Next(At(7 * kPeriod), 25, 1), At(7 * kPeriod));
    EXPECT_EQ(pacing.Next(At(7 * kPeriod + 1), 25, 1), At(8 * kPeriod));
    // Another rate starts a count of its own.
    EXPECT_EQ(pacing.Next(At(8 * kPeriod), 50, 1), At(8 * kPeriod + kPeriod / 2));
}

TEST(FrameScheduleTest, TheCFunctionRefusesARateWithAZeroPart) {
    EXPECT_EQ(kest_producer_sleep_until_next_frame(nullptr, 30, 1), KEST_PRODUCER_INVALID_ARGUMENT);
    testing::UsePrivateObjectNamespace();
    ProducerClient producer;
    ASSERT_NE(producer.Open(), KEST_PRODUCER_INVALID_ARGUMENT);
    EXPECT_EQ(producer.SleepUntilNextFrame(0, 1), KEST_PRODUCER_INVALID_ARGUMENT);
    EXPECT_EQ(producer.SleepUntilNextFrame(30, 0), KEST_PRODUCER_INVALID_ARGUMENT);
    // A fast rate, so that the one real wait is short.
    EXPECT_EQ(producer.SleepUntilNextFrame(1000, 1), KEST_PRODUCER_OK);
    producer.Close();
    testing::RemoveSection(kFrameChannelName);
}

}  // namespace
}  // namespace velmora::kest::camera
