// The producer SDK through its C functions and its C++ wrapper, against the camera's own
// side of the channel: FrameChannel and ChannelView for reading, a running stream for the
// heartbeat. On the portable target every section lies in this process's own namespace.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "channel/camera_channel_name.h"
#include "channel/channel_view.h"
#include "channel/frame_channel.h"
#include "channel/frame_channel_layout.h"
#include "producer/frame_producer.h"
#include "producer/heartbeat_age.h"
#include "producer/kest_producer.h"
#include "producer/producer_client.h"
#include "producer/producer_session.h"
#include "tests/pipeline/stream_fixture.h"
#include "tests/producer/c_use.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"
#include "tests/support/raw_section.h"

#ifndef _WIN32
#include "platform/portable/testing.h"
#endif

namespace velmora::kest::camera {
namespace {

using Picture = std::vector<std::uint8_t>;

// The SDK calls take heartbeat ages in this unit. The manual clock moves in nanoseconds, so tests
// that step it multiply this by 1000.
constexpr std::uint64_t kOneSecond = 1000000;  // microseconds

// Byte i holds i * 7 plus its row plus the number, modulo 256: picture 1 begins 1, 8, 15 and
// picture 2 begins 2, 9, 16. Two different numbers below 256 thus differ in every byte, and a mix
// of two pictures equals neither. The row term keeps rows apart even where the stride is a
// multiple of 256, which would otherwise make them all alike.
Picture NumberedPicture(std::uint8_t number) {
    Picture picture(kFrameBytes);
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint8_t>(i * 7 + i / kFrameStride + number);
    return picture;
}

// The camera's read of the newest frame.
bool ReadNewest(FrameChannel& channel, Picture& picture, std::uint64_t& stamp) {
    // Sizes the buffer for the reader and wipes what an earlier read left there, so a read that
    // copies nothing cannot pass for the picture a test expects.
    picture.assign(kFrameBytes, 0);
    return ChannelView::Validate(channel.MappedBytes())
        .ReadLatestFrame(picture, kFrameStride, stamp);
}

// Gives each test an empty set of camera channels, no injected failures and, on the portable
// target, the system clock at the end. A test that needs a live consumer calls StartStream and
// then RequestOnce; the others work on the channel alone.
class ProducerSdkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes before the removal below, so that the names removed are looked up in the namespace
        // the test is going to use.
        testing::UsePrivateObjectNamespace();
        RemoveChannels();
#ifndef _WIN32
        // Besides dropping injected failures this restarts the call counts, which some tests
        // compare with exact numbers.
        portable::testing::ResetFaults();
#endif
    }
    // Covers the channels of all cameras, not just the first. A frame left by an earlier test
    // would shift the numbering, because a producer goes on from the latest sequence it finds.
    static void RemoveChannels() {
        for (const WCHAR* name : kCameraChannelNames)
            testing::RemoveSection(name);
    }
    // The stream is shut down first, while its channel and the clock it was started under are
    // still in place. Tests that never started one leave the pointer null and skip that step.
    void TearDown() override {
        if (parts_.stream)
            testing::ShutDownAsTheSourceDoes(parts_.stream.Get());
#ifndef _WIN32
        // A failure injected but not yet used up, or a manual clock, would otherwise carry over
        // into the next test.
        portable::testing::ResetFaults();
        portable::testing::UseSystemClock();
#endif
        RemoveChannels();
    }

    // A running stream, as the Frame Server holds it, that has not been asked for a sample.
    void StartStream() {
        // A failed ASSERT in this helper returns from the helper only; the calling test runs on
        // with whatever was set up so far.
        ASSERT_HR(testing::MakeStream(&parts_), S_OK);
        ASSERT_HR(parts_.stream->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
        // Discards the events that starting raised, so that they do not pile up in front of those
        // of later requests.
        testing::DrainEventTypes(parts_.stream.Get());
    }
    // At the rate, so that the request is answered within its call.
    void RequestOnce() {
        testing::LetAFrameTimePass();
        EXPECT_HR(parts_.stream->RequestSample(nullptr), S_OK);
        // Emptied after each request, since one test may make up to 100000 of them.
        testing::DrainEventTypes(parts_.stream.Get());
    }

    // Its stream stays null until StartStream fills it, and TearDown relies on that to know
    // whether there is anything to shut down.
    testing::StreamParts parts_;
};

TEST_F(ProducerSdkTest, PublishedPicturesReadBackByteForByte) {
    FrameChannel camera;
    ASSERT_TRUE(camera.Open());
    ProducerClient producer;
    ASSERT_EQ(producer.Open(), KEST_PRODUCER_OK);

    // The two pictures differ in every byte, so the second comparison fails if even part of the
    // first frame is still shown.
    const Picture first = NumberedPicture(1);
    const Picture second = NumberedPicture(2);
    ASSERT_EQ(producer.Publish(first.data(), first.size(), 111), KEST_PRODUCER_OK);
    Picture read;
    std::uint64_t stamp = 0;
    ASSERT_TRUE(ReadNewest(camera, read, stamp));
    EXPECT_TRUE(read == first);
    EXPECT_EQ(stamp, 111u);

    ASSERT_EQ(producer.Publish(second.data(), second.size(), 222), KEST_PRODUCER_OK);
    ASSERT_TRUE(ReadNewest(camera, read, stamp));
    EXPECT_TRUE(read == second);
    EXPECT_EQ(stamp, 222u);
    EXPECT_EQ(ChannelView::Validate(camera.MappedBytes()).LatestSequence(), 2u)
        << "frames are numbered 1, 2, ...";
}

// Each camera's handle publishes into that camera's channel and no other.
TEST_F(ProducerSdkTest, EachCameraNumberPublishesIntoItsOwnChannel) {
    // Held until the reads: on windows a section goes with its last handle.
    ProducerClient producers[3];
    // The first camera, its neighbour and the last one. Cameras 3 to 7 stay unfed, so a frame that
    // strays into one of them is noticed below.
    const std::uint32_t numbers[3] = {1, 2, 8};
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t number = numbers[i];
        SCOPED_TRACE(::testing::Message() << "camera " << number);
        ProducerClient& producer = producers[i];
        ASSERT_EQ(producer.Open(number), KEST_PRODUCER_OK);
        // The camera's number goes into both the picture and the stamp, so a frame found in the
        // wrong channel shows whose it is.
        const Picture picture = NumberedPicture(static_cast<std::uint8_t>(number));
        ASSERT_EQ(producer.Publish(picture.data(), picture.size(), number), KEST_PRODUCER_OK);
    }
    // Goes through all the cameras, fed or not. Opening an unfed camera's channel succeeds, but
    // reading it must fail because no frame has been published there.
    for (std::uint32_t number = 1; number <= kCameraCount; ++number) {
        SCOPED_TRACE(::testing::Message() << "camera " << number);
        FrameChannel camera(CameraChannelName(number));
        ASSERT_TRUE(camera.Open());
        Picture read;
        std::uint64_t stamp = 0;
        const bool fed = number == 1 || number == 2 || number == 8;
        ASSERT_EQ(ReadNewest(camera, read, stamp), fed);
        if (fed) {
            EXPECT_TRUE(read == NumberedPicture(static_cast<std::uint8_t>(number)));
            EXPECT_EQ(stamp, number);
        }
    }
}

TEST_F(ProducerSdkTest, CameraNumbersOutsideOneToEightAreRefused) {
    // 0 and 9 lie just outside the range, and 0xFFFFFFFF is what a caller's -1 turns into as an
    // unsigned 32-bit number.
    for (std::uint32_t number : {0u, 9u, 0xFFFFFFFFu}) {
        // A non-null start value that is never dereferenced: finding null afterwards proves that
        // the refused call cleared the caller's handle.
        KestProducer* handle = reinterpret_cast<KestProducer*>(0x1);
        EXPECT_EQ(kest_producer_open_camera(number, &handle), KEST_PRODUCER_UNKNOWN_CAMERA)
            << number;
        EXPECT_EQ(handle, nullptr);
        ProducerClient producer;
        EXPECT_EQ(producer.Open(number), KEST_PRODUCER_UNKNOWN_CAMERA) << number;
    }
    // The camera number is a good one here, so only the missing place for the handle can be the
    // reason for the refusal.
    EXPECT_EQ(kest_producer_open_camera(2, nullptr), KEST_PRODUCER_INVALID_ARGUMENT);
    EXPECT_STREQ(kest_producer_result_message(KEST_PRODUCER_UNKNOWN_CAMERA),
                 "there is no camera of that number: the cameras are numbered 1 to 8");
}

TEST_F(ProducerSdkTest, NumberingGoesOnFromWhatTheChannelShows) {
    // This lower-level producer lets the caller choose the frame number, which is how the channel
    // comes to show 7. It does not hold the camera's lock, so the SDK producer can open beside it.
    FrameProducer earlier;
    ASSERT_TRUE(earlier.Open());
    const Picture picture = NumberedPicture(3);
    ASSERT_TRUE(earlier.Publish(7, picture, 70));

    ProducerClient producer;
    ASSERT_EQ(producer.Open(), KEST_PRODUCER_OK);
    ASSERT_EQ(producer.Publish(picture.data(), picture.size(), 80), KEST_PRODUCER_OK);
    EXPECT_EQ(ChannelView::Validate(earlier.MappedBytes()).LatestSequence(), 8u)
        << "a camera that took frame 7 must see the next one as new";
}

TEST_F(ProducerSdkTest, ArgumentsAreCheckedBeforeAnythingElse) {
    EXPECT_EQ(kest_producer_open(nullptr), KEST_PRODUCER_INVALID_ARGUMENT);
    const Picture picture = NumberedPicture(4);
    // Neither 0 nor 1, so reading 0 later shows that the call wrote its answer even though it
    // refused the null handle.
    int alive = 7;
    EXPECT_EQ(kest_producer_publish(nullptr, picture.data(), picture.size(), 0),
              KEST_PRODUCER_INVALID_ARGUMENT);
    EXPECT_EQ(kest_producer_consumer_alive(nullptr, kOneSecond, &alive),
              KEST_PRODUCER_INVALID_ARGUMENT);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(kest_producer_wait_for_consumer(nullptr, kOneSecond, 0),
              KEST_PRODUCER_INVALID_ARGUMENT);
    // Closing null has to be harmless, so that callers can close unconditionally after a failed
    // open.
    kest_producer_close(nullptr);

    ProducerClient producer;
    ASSERT_EQ(producer.Open(), KEST_PRODUCER_OK);
    // No bytes at all, one too few and one too many: the size must match a whole frame exactly.
    const std::size_t sizes[] = {0, kFrameBytes - 1, kFrameBytes + 1};
    for (std::size_t size : sizes)
        EXPECT_EQ(producer.Publish(picture.data(), size, 0), KEST_PRODUCER_INVALID_ARGUMENT)
            << size;
    // The size is right this time, which leaves the null pointer as the only thing to refuse.
    EXPECT_EQ(producer.Publish(nullptr, kFrameBytes, 0), KEST_PRODUCER_INVALID_ARGUMENT);
    FrameChannel camera;
    ASSERT_TRUE(camera.Open());
    EXPECT_EQ(ChannelView::Validate(camera.MappedBytes()).LatestSequence(), 0u)
        << "nothing was published";
}

TEST_F(ProducerSdkTest, EveryResultHasItsOwnMessage) {
    // Kept by hand, so a new result has to be added here to be checked. If it takes the value 15,
    // the last check of this test must move on as well.
    const KestProducerResult results[] = {
        KEST_PRODUCER_OK,
        KEST_PRODUCER_NOT_YET_AVAILABLE,
        KEST_PRODUCER_TIMED_OUT,
        KEST_PRODUCER_FOREIGN_LAYOUT,
        KEST_PRODUCER_INVALID_ARGUMENT,
        KEST_PRODUCER_OUT_OF_MEMORY,
        KEST_PRODUCER_SYSTEM_ERROR,
        KEST_PRODUCER_NULL_PLANE,
        KEST_PRODUCER_BAD_SIZE,
        KEST_PRODUCER_PICTURE_TOO_LARGE,
        KEST_PRODUCER_BAD_STRIDE,
        KEST_PRODUCER_UNKNOWN_FORMAT,
        KEST_PRODUCER_UNKNOWN_COLOR_ENCODING,
        KEST_PRODUCER_UNKNOWN_CAMERA,
        KEST_PRODUCER_CAMERA_BUSY,
    };
    // Holds copies as strings, so that messages are compared by their text and not by their
    // address.
    std::vector<std::string> seen;
    for (KestProducerResult result : results) {
        const char* message = kest_producer_result_message(result);
        ASSERT_NE(message, nullptr);
        // A result without a text of its own would fall through to this one and be caught here.
        EXPECT_STRNE(message, "unknown result") << result;
        EXPECT_EQ(std::find(seen.begin(), seen.end(), message), seen.end()) << message;
        seen.emplace_back(message);
    }
    // The values just below and just above the results in use must still yield a readable string,
    // not null.
    EXPECT_STREQ(kest_producer_result_message(static_cast<KestProducerResult>(-1)),
                 "unknown result");
    EXPECT_STREQ(kest_producer_result_message(static_cast<KestProducerResult>(15)),
                 "unknown result");
}

TEST_F(ProducerSdkTest, TheBusyMessageNamesTheCameraAndOthersAreTheResultsOwn) {
    // One camera number and result with the text they should give.
    struct Case {
        std::uint32_t camera;
        KestProducerResult result;
        const char* expected;  // null: kest_producer_result_message's text
    };
    // Camera 1 goes by a name without a number, while 2 and 8 carry theirs. Busy with camera 0 or
    // 9 has no camera to name and falls back to the general text, as does a result other than
    // busy, whatever the camera.
    const Case cases[] = {
        {1, KEST_PRODUCER_CAMERA_BUSY,
         "camera 1 (Kest Camera) is busy: another producer is feeding it, and a camera takes "
         "one producer at a time"},
        {2, KEST_PRODUCER_CAMERA_BUSY,
         "camera 2 (Kest Camera 2) is busy: another producer is feeding it, and a camera takes "
         "one producer at a time"},
        {8, KEST_PRODUCER_CAMERA_BUSY,
         "camera 8 (Kest Camera 8) is busy: another producer is feeding it, and a camera takes "
         "one producer at a time"},
        {0, KEST_PRODUCER_CAMERA_BUSY, nullptr},
        {9, KEST_PRODUCER_CAMERA_BUSY, nullptr},
        {2, KEST_PRODUCER_FOREIGN_LAYOUT, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "camera " << c.camera << ", result " << static_cast<int>(c.result));
        const char* expected = c.expected ? c.expected : kest_producer_result_message(c.result);
        EXPECT_STREQ(kest_producer_camera_result_message(c.camera, c.result), expected);
    }
    EXPECT_STREQ(kest_producer_result_message(KEST_PRODUCER_CAMERA_BUSY),
                 "the camera is busy: another producer is feeding it, and a camera takes one "
                 "producer at a time");
}

// One producer feeds a camera: a second open of it, through either surface, is refused while
// the first lives, other cameras stay free, and the camera is free again once it is closed.
TEST_F(ProducerSdkTest, ASecondProducerOfACameraIsRefusedUntilTheFirstCloses) {
    for (std::uint32_t camera : {1u, 2u, 8u}) {
        SCOPED_TRACE(::testing::Message() << "camera " << camera);
        ProducerClient first;
        ASSERT_EQ(first.Open(camera), KEST_PRODUCER_OK);

        // Starts as a non-null value so that the null check shows the refused open cleared it.
        KestProducer* second = reinterpret_cast<KestProducer*>(0x1);
        EXPECT_EQ(kest_producer_open_camera(camera, &second), KEST_PRODUCER_CAMERA_BUSY);
        EXPECT_EQ(second, nullptr);
        ProducerClient third;
        EXPECT_EQ(third.Open(camera), KEST_PRODUCER_CAMERA_BUSY);
        // Being refused as busy leaves the wrapper without a handle, unlike a channel that is not
        // yet available, where the handle is kept for later.
        EXPECT_FALSE(third);

        ProducerClient elsewhere;
        // Picks the next camera, wrapping from the last to the first: 1 gives 2, 2 gives 3 and 8
        // gives 1. It must open although the camera under test is held.
        EXPECT_EQ(elsewhere.Open(camera % kCameraCount + 1), KEST_PRODUCER_OK);

        // The refused opens left the first producer's frames alone.
        const Picture picture = NumberedPicture(static_cast<std::uint8_t>(camera));
        ASSERT_EQ(first.Publish(picture.data(), picture.size(), camera), KEST_PRODUCER_OK);
        first.Close();
        // The same wrapper that was refused can be opened again; the refusal has not spoiled it.
        EXPECT_EQ(third.Open(camera), KEST_PRODUCER_OK);
    }
}

// A writer that bypasses the SDK and is inside a slot: the SDK's frame for that slot is not
// published, and the slot is left as the other writer has it.
TEST_F(ProducerSdkTest, AFrameWhoseSlotAnotherWriterIsInIsNotPublished) {
    FrameChannel camera;
    ASSERT_TRUE(camera.Open());
    ProducerClient producer;
    ASSERT_EQ(producer.Open(), KEST_PRODUCER_OK);
    const Picture picture = NumberedPicture(4);
    ASSERT_EQ(producer.Publish(picture.data(), picture.size(), 1), KEST_PRODUCER_OK);

    // Frame 2 goes into slot 2, which the other writer now holds.
    auto& header = *reinterpret_cast<FrameChannelHeader*>(camera.MappedBytes().data());
    // An odd sequence word marks a slot that is being written, an even one a slot at rest. Setting
    // 7 by hand plays the other writer.
    header.slots[2].sequenceWord = 7;
    EXPECT_EQ(producer.Publish(picture.data(), picture.size(), 2), KEST_PRODUCER_CAMERA_BUSY);
    EXPECT_EQ(header.slots[2].sequenceWord, 7u);
    // Frame 1 must remain the newest, since announcing frame 2 would send readers to a slot that
    // is still being written.
    EXPECT_EQ(header.latestSequence, 1u);

    // Once that writer is done, the same frame goes out.
    header.slots[2].sequenceWord = 8;
    // The refused attempt used up no number, so this is frame 2 again, in the same slot. The word
    // goes from 8 to 9 during the write and to 10 at its end.
    EXPECT_EQ(producer.Publish(picture.data(), picture.size(), 2), KEST_PRODUCER_OK);
    EXPECT_EQ(header.latestSequence, 2u);
    EXPECT_EQ(header.slots[2].sequenceWord, 10u);
}

// A writer that died inside its write leaves an odd sequence word. The next holder of the
// camera takes that slot over and keeps it odd until its own picture is whole; a writer
// without the lock has no such right.
TEST_F(ProducerSdkTest, ASlotLeftOddByADeadWriterIsTakenOverByTheNextProducer) {
    FrameChannel camera;
    ASSERT_TRUE(camera.Open());
    auto& header = *reinterpret_cast<FrameChannelHeader*>(camera.MappedBytes().data());
    // Slot 1 is where frame 1 goes, so the SDK producer meets the odd word with its very first
    // frame.
    header.slots[1].sequenceWord = 5;

    FrameProducer raw;
    ASSERT_TRUE(raw.Open());
    // Frame 4 belongs to slot 1 as well, because three slots are used in turn and 4 modulo 3 is 1.
    EXPECT_FALSE(raw.Publish(4, NumberedPicture(1), 4)) << "a raw writer took an odd slot";
    EXPECT_EQ(header.slots[1].sequenceWord, 5u);

    ProducerClient producer;
    ASSERT_EQ(producer.Open(), KEST_PRODUCER_OK);
    std::uint64_t wordDuringWrite = 0;
    // Four frames go once round the three slots and back into slot 1, which shows that the slot
    // taken over works normally afterwards.
    for (std::uint8_t frame = 1; frame <= 4; ++frame) {
        // Converted to int because a std::uint8_t would be printed as a character.
        SCOPED_TRACE(::testing::Message() << "frame " << int{frame});
        const Picture picture = NumberedPicture(frame);
        ASSERT_EQ(producer.Publish(picture.data(), picture.size(), frame), KEST_PRODUCER_OK);
        Picture read;
        std::uint64_t stamp = 0;
        ASSERT_TRUE(ReadNewest(camera, read, stamp));
        EXPECT_TRUE(read == picture);
        EXPECT_EQ(stamp, frame);
        // Sampled right after frame 1, since frame 4 writes to the same slot and moves the word on
        // again.
        if (frame == 1)
            wordDuringWrite = header.slots[1].sequenceWord;
    }
    EXPECT_EQ(wordDuringWrite, 8u) << "taken as 7, odd, and ended as 8";
}

// A writer without the lock, stalled inside its write for so long that the camera's next
// holder took its slot over: when it comes back, its end neither makes the slot even nor
// publishes, so the holder's picture stays the newest.
TEST_F(ProducerSdkTest, AWriterWhoseSlotWasTakenOverDoesNotPublish) {
    FrameChannel camera;
    ASSERT_TRUE(camera.Open());
    FrameProducer raw;
    ASSERT_TRUE(raw.Open());
    const Picture mine = NumberedPicture(1);
    const Picture theirs = NumberedPicture(2);
    ProducerClient producer;
    // The callback runs in the middle of the raw producer's write, so opening and publishing
    // through the SDK inside it reproduces the overtaking without threads or timing.
    const bool published = raw.PublishWith(1, 10, [&](std::span<std::uint8_t> slot) {
        // Only half of the picture is written, as by a writer that stalled. The SDK's frame must
        // replace these bytes too, or the comparison below finds them.
        std::memcpy(slot.data(), mine.data(), slot.size() / 2);
        // The SDK producer starts now and finds slot 1 odd, as a dead writer leaves it.
        ASSERT_EQ(producer.Open(), KEST_PRODUCER_OK);
        // An ASSERT that fails in here leaves only the lambda, and PublishWith then carries on to
        // its end.
        ASSERT_EQ(producer.Publish(theirs.data(), theirs.size(), 20), KEST_PRODUCER_OK);
    });
    EXPECT_FALSE(published);
    Picture read;
    std::uint64_t stamp = 0;
    ASSERT_TRUE(ReadNewest(camera, read, stamp));
    EXPECT_TRUE(read == theirs);
    EXPECT_EQ(stamp, 20u);
    // Both writers number their frame 1, as nothing had been published when either began. The
    // sequence therefore cannot tell them apart; the picture and the stamp of 20 instead of 10 do.
    EXPECT_EQ(ChannelView::Validate(camera.MappedBytes()).LatestSequence(), 1u);
}

TEST(HeartbeatAgeTest, FreshOnlyWithinTheAgeAndNeverFromTheFuture) {
    // All three times share one unit; the check depends only on their differences and on a
    // heartbeat of 0 meaning none.
    struct Case {
        std::uint64_t heartbeat, now, maxAge;
        bool fresh;
    };
    // A heartbeat at 95 seen at 100 has age 5, which equals the limit and passes; one at 94 has
    // age 6 and does not. The first row would pass by age alone, but 0 counts as no heartbeat. The
    // last row has an age of 2^64 - 2 and shows that very large values do not overflow.
    const Case cases[] = {
        {0, 5, 100, false},  // never written
        {5, 5, 0, true},         {95, 100, 5, true},
        {94, 100, 5, false},     {101, 100, 1000, false},  // ahead of the clock both sides read
        {1, ~0ull, ~0ull, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsHeartbeatFresh(c.heartbeat, c.now, c.maxAge), c.fresh)
            << c.heartbeat << " at " << c.now << " within " << c.maxAge;
    }
}

TEST_F(ProducerSdkTest, ConsumerIsAliveOnlyAfterTheFirstRequest) {
#ifndef _WIN32
    // Set before the stream starts, so that the heartbeat and the age taken from it follow the
    // same clock. The start is far from 0, which as a heartbeat would mean never written.
    portable::testing::UseManualClock(5000000000000ull);
#endif
    StartStream();
    ProducerClient producer;
    ASSERT_EQ(producer.Open(), KEST_PRODUCER_OK);
    // Starts true so that the false below must come from the call. The absence of a consumer is an
    // answer, not an error, hence the OK.
    bool alive = true;
    EXPECT_EQ(producer.ConsumerAlive(std::chrono::microseconds(kOneSecond), alive),
              KEST_PRODUCER_OK);
    EXPECT_FALSE(alive) << "a running stream that was never asked has left no heartbeat";

    RequestOnce();
    EXPECT_EQ(producer.ConsumerAlive(std::chrono::microseconds(kOneSecond), alive),
              KEST_PRODUCER_OK);
    EXPECT_TRUE(alive);
#ifndef _WIN32
    // The age is taken on the performance counter, which follows the test clock here.
    portable::testing::AdvanceClock(kOneSecond * 1000);
    // The clock has moved by 1000000 microseconds since the request, so the age equals the limit,
    // which still counts as alive.
    EXPECT_EQ(producer.ConsumerAlive(std::chrono::microseconds(kOneSecond), alive),
              KEST_PRODUCER_OK);
    EXPECT_TRUE(alive) << "exactly the greatest age";
    portable::testing::AdvanceClock(1000);
    EXPECT_EQ(producer.ConsumerAlive(std::chrono::microseconds(kOneSecond), alive),
              KEST_PRODUCER_OK);
    EXPECT_FALSE(alive) << "one microsecond older";
#endif
}

TEST_F(ProducerSdkTest, WaitingForAConsumerTimesOutWhileNoneRequests) {
    // The stream runs but is not asked for a sample, so the wait must not mistake a running stream
    // for a consumer.
    StartStream();
    ProducerClient producer;
    ASSERT_EQ(producer.Open(), KEST_PRODUCER_OK);
    EXPECT_EQ(producer.WaitForConsumer(std::chrono::microseconds(kOneSecond),
                                       std::chrono::milliseconds(30)),
              KEST_PRODUCER_TIMED_OUT);
    // A zero timeout has to return the same result as a real wait that ran out, so it can serve as
    // a single look.
    EXPECT_EQ(producer.WaitForConsumer(std::chrono::microseconds(kOneSecond),
                                       std::chrono::milliseconds(0)),
              KEST_PRODUCER_TIMED_OUT);
}

TEST_F(ProducerSdkTest, WaitingEndsWhenTheStreamRequests) {
    StartStream();
    // The session is used directly because its wait takes the pause as a callback. The test can
    // act inside that pause instead of sleeping or starting a thread.
    ProducerSession session;
    ASSERT_EQ(session.Attach(), KEST_PRODUCER_OK);
    int pauses = 0;
    // The first look finds no heartbeat; the stream is asked during the pause after it.
    const KestProducerResult result = session.WaitForConsumer(
        kOneSecond, std::chrono::milliseconds(60000), [&](std::chrono::steady_clock::duration) {
            // Asks once only. If the second look missed that heartbeat, more pauses would follow
            // and the count below would differ from 1.
            if (++pauses == 1)
                RequestOnce();
        });
    EXPECT_EQ(result, KEST_PRODUCER_OK);
    EXPECT_EQ(pauses, 1);
}

TEST_F(ProducerSdkTest, WaitingThroughTheCApiSeesARequestFromAnotherThread) {
    StartStream();
    ProducerClient producer;
    ASSERT_EQ(producer.Open(), KEST_PRODUCER_OK);
    // Atomic because this thread sets it while the consumer thread reads it.
    std::atomic<bool> done{false};
    std::thread consumer([&] {
        // Bounded, so that a wait that never ends cannot hang the test.
        for (int request = 0; request < 100000 && !done; ++request) {
            RequestOnce();
            std::this_thread::yield();
        }
    });
    // The accepted age is a full minute, so a heartbeat does not go stale if either thread is held
    // up between the request and the look.
    const KestProducerResult result = producer.WaitForConsumer(
        std::chrono::microseconds(kOneSecond * 60), std::chrono::milliseconds(60000));
    // The thread is stopped and joined before the result is checked. It uses the fixture's stream,
    // which must outlive it, and destroying a thread that is still joinable would end the process.
    done = true;
    consumer.join();
    EXPECT_EQ(result, KEST_PRODUCER_OK);
}

// Headers of other layouts, and a section too small: refused, and not one byte changes.
TEST_F(ProducerSdkTest, ForeignLayoutsAreRefusedAndLeftUnchanged) {
    struct Case {
        const char* name;
        DWORD size;
        std::uint32_t version, slotCount, frameBytes;
        bool magic;
    };
    // The accepted header is version 2 with 3 slots of kFrameBytes each. The first three rows each
    // depart from it in one field, the fourth has a right header in too small a section, and the
    // last lacks the magic as well.
    const Case cases[] = {
        {"version 1", static_cast<DWORD>(kChannelBytes), 1, 3, kFrameBytes, true},
        {"four slots", static_cast<DWORD>(kChannelBytes), 2, 4, kFrameBytes, true},
        {"other frame size", static_cast<DWORD>(kChannelBytes), 2, 3, 1280 * 720 * 4, true},
        {"too small, with a header", 65536, 2, 3, kFrameBytes, true},
        {"too small, all zero", 65536, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The section of the previous case, or of an earlier test, must be gone before one of
        // another size is made under the same name.
        testing::RemoveSection(kFrameChannelName);
        std::vector<std::uint8_t> before;
        {
            // Lives to the end of this block, so the producer finds this section under the name
            // when it opens.
            testing::RawSection foreign(c.size);
            ASSERT_NE(foreign.Base(), nullptr);
            FrameChannelHeader& header = foreign.Header();
            header.version = c.version;
            header.slotCount = c.slotCount;
            header.frameBytes = c.frameBytes;
            header.latestSequence = 9;
            header.heartbeat = 0;
            if (c.magic)
                header.magic = kChannelMagic;
            // Taken only after all the fields are set, so a later difference can come only from
            // the producer. The 4096 bytes compared fit into the smallest section used here, 65536
            // bytes.
            before.assign(foreign.Base(), foreign.Base() + 4096);

            // Any non-null address will do, as the handle is only checked for having been cleared.
            KestProducer* producer = reinterpret_cast<KestProducer*>(&before);
            EXPECT_EQ(kest_producer_open(&producer), KEST_PRODUCER_FOREIGN_LAYOUT);
            EXPECT_EQ(producer, nullptr);
            EXPECT_EQ(std::memcmp(foreign.Base(), before.data(), before.size()), 0)
                << "the foreign header was written to";
        }
    }
}

TEST_F(ProducerSdkTest, AForeignLayoutAppearingLaterStopsPublishing) {
    ProducerClient producer;
    ASSERT_EQ(producer.Open(), KEST_PRODUCER_OK);
    // Maps the same section as the SDK producer, so a change made through this mapping is what
    // that producer sees at its next publish.
    FrameProducer other;
    ASSERT_TRUE(other.Open());
    auto& header = *reinterpret_cast<FrameChannelHeader*>(other.MappedBytes().data());
    // Done after the producer has attached successfully. A layout check made only at opening would
    // miss it and write a frame into a foreign channel.
    header.version = 3;
    const Picture picture = NumberedPicture(5);
    EXPECT_EQ(producer.Publish(picture.data(), picture.size(), 1), KEST_PRODUCER_FOREIGN_LAYOUT);
    EXPECT_EQ(header.latestSequence, 0u);
    // The refused publish must not repair the version either, since the section now belongs to
    // another layout.
    EXPECT_EQ(header.version, 3u);
}

TEST_F(ProducerSdkTest, TheCUseCallsEveryFunction) {
    FrameChannel camera;
    ASSERT_TRUE(camera.Open());
    // The C code reports its result as a number and its reason as text here; the text is shown
    // only if the number is not 0.
    char failure[256] = "";
    ASSERT_EQ(kest_c_use_run(failure, sizeof failure), 0) << failure;
    Picture read;
    std::uint64_t stamp = 0;
    ASSERT_TRUE(ReadNewest(camera, read, stamp));
    EXPECT_EQ(stamp, KEST_C_USE_STAMP);
    // Every byte of the newest frame must have the fill value, so the count has to reach the whole
    // frame; one wrong byte makes it fall short.
    EXPECT_EQ(std::count(read.begin(), read.end(), std::uint8_t{KEST_C_USE_FILL}),
              static_cast<std::ptrdiff_t>(kFrameBytes));
}

#ifndef _WIN32
// Before the camera's service has made the section, a standard user can neither open nor
// create it. Driven here by failing both calls.
TEST_F(ProducerSdkTest, NeitherOpenNorCreateIsNotYetAvailableOrAFailure) {
    struct Case {
        const char* name;
        HRESULT openFailure;
        HRESULT createFailure;
        KestProducerResult expected;
    };
    const HRESULT notFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    const HRESULT denied = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    const HRESULT noMemory = HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
    // Being denied creation means not yet available only if opening failed as missing or denied.
    // In the third row the failed creation is the system error; in the fourth the failed opening
    // is, even though creation was denied too.
    const Case cases[] = {
        {"missing, may not create", notFound, denied, KEST_PRODUCER_NOT_YET_AVAILABLE},
        {"denied both ways", denied, denied, KEST_PRODUCER_NOT_YET_AVAILABLE},
        {"missing, no memory to create", notFound, noMemory, KEST_PRODUCER_SYSTEM_ERROR},
        {"bad name", HRESULT_FROM_WIN32(ERROR_INVALID_NAME), denied, KEST_PRODUCER_SYSTEM_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also clears the call counts, so each case can expect exactly one creation attempt.
        portable::testing::ResetFaults();
        portable::testing::FailCall("OpenFileMappingW", 1, c.openFailure);
        portable::testing::FailCall("CreateFileMappingW", 1, c.createFailure);
        KestProducer* producer = nullptr;
        EXPECT_EQ(kest_producer_open(&producer), c.expected);
        // Only not yet available hands out a handle, because it can still attach later. After a
        // system error the caller gets null, which the close below accepts.
        EXPECT_EQ(producer != nullptr, c.expected == KEST_PRODUCER_NOT_YET_AVAILABLE);
        EXPECT_EQ(portable::testing::CallCount("CreateFileMappingW"), 1u) << "opened first";
        kest_producer_close(producer);
    }
}

TEST_F(ProducerSdkTest, AHandleNotYetAttachedReachesTheChannelLater) {
    const HRESULT notFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    const HRESULT denied = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    // Each injected failure affects the next call only, so it has to be set again for every
    // attempt that should fail.
    portable::testing::FailCall("OpenFileMappingW", 1, notFound);
    portable::testing::FailCall("CreateFileMappingW", 1, denied);
    ProducerClient producer;
    ASSERT_EQ(producer.Open(), KEST_PRODUCER_NOT_YET_AVAILABLE);
    // The result is not OK, yet the wrapper holds a handle, and the rest of the test uses it
    // without opening again.
    ASSERT_TRUE(producer);

    bool alive = true;
    portable::testing::FailCall("OpenFileMappingW", 1, notFound);
    portable::testing::FailCall("CreateFileMappingW", 1, denied);
    // Asking for the consumer tries to attach once more, which is why both failures were set
    // again. It reports the same result and still writes false.
    EXPECT_EQ(producer.ConsumerAlive(std::chrono::microseconds(kOneSecond), alive),
              KEST_PRODUCER_NOT_YET_AVAILABLE);
    EXPECT_FALSE(alive);

    // Now the camera has made the section.
    FrameChannel camera;
    ASSERT_TRUE(camera.Open());
    const Picture picture = NumberedPicture(6);
    // The publish attaches by itself, now that the section exists and the injected failures are
    // used up.
    ASSERT_EQ(producer.Publish(picture.data(), picture.size(), 66), KEST_PRODUCER_OK);
    Picture read;
    std::uint64_t stamp = 0;
    ASSERT_TRUE(ReadNewest(camera, read, stamp));
    EXPECT_TRUE(read == picture);
    EXPECT_EQ(stamp, 66u);
}

// A handle made before the channel existed meets the lock when it first reaches the channel:
// busy while another producer holds the camera, its own once that one has closed.
TEST_F(ProducerSdkTest, AHandleNotYetAttachedMeetsTheLockWhenItReachesTheChannel) {
    portable::testing::FailCall("OpenFileMappingW", 1, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    portable::testing::FailCall("CreateFileMappingW", 1, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    ProducerClient early;
    ASSERT_EQ(early.Open(), KEST_PRODUCER_NOT_YET_AVAILABLE);

    // The failures above were spent on the first handle, so this one attaches and takes the
    // camera's lock.
    ProducerClient holder;
    ASSERT_EQ(holder.Open(), KEST_PRODUCER_OK);
    const Picture picture = NumberedPicture(9);
    EXPECT_EQ(early.Publish(picture.data(), picture.size(), 1), KEST_PRODUCER_CAMERA_BUSY);
    FrameChannel camera;
    ASSERT_TRUE(camera.Open());
    EXPECT_EQ(ChannelView::Validate(camera.MappedBytes()).LatestSequence(), 0u);

    holder.Close();
    // The handle that was refused tries again by itself. The stamp of 2 read below shows that this
    // frame went out, not the one refused earlier.
    EXPECT_EQ(early.Publish(picture.data(), picture.size(), 2), KEST_PRODUCER_OK);
    Picture read;
    std::uint64_t stamp = 0;
    ASSERT_TRUE(ReadNewest(camera, read, stamp));
    EXPECT_EQ(stamp, 2u);
}

TEST_F(ProducerSdkTest, WaitingRetriesAChannelNotYetAvailable) {
    const HRESULT notFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    const HRESULT denied = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    ProducerSession session;
    portable::testing::FailCall("OpenFileMappingW", 1, notFound);
    portable::testing::FailCall("CreateFileMappingW", 1, denied);
    ASSERT_EQ(session.Attach(), KEST_PRODUCER_NOT_YET_AVAILABLE);

    // Set a second time for the first look inside the wait, so that look fails as the attach did
    // and the wait has to go on instead of giving up.
    portable::testing::FailCall("OpenFileMappingW", 1, notFound);
    portable::testing::FailCall("CreateFileMappingW", 1, denied);
    int pauses = 0;
    const KestProducerResult result = session.WaitForConsumer(
        kOneSecond, std::chrono::milliseconds(60000), [&](std::chrono::steady_clock::duration) {
            // The camera's service starts, makes the section and is asked for a sample.
            if (++pauses == 1) {
                // Starting the stream is what brings the channel into being here, and the request
                // leaves the heartbeat that the second look finds.
                StartStream();
                RequestOnce();
            }
        });
    EXPECT_EQ(result, KEST_PRODUCER_OK);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(portable::testing::CallCount("OpenFileMappingW"), 3u)
        << "tried at opening, at the first look and again at the second";
}
#endif

}  // namespace
}  // namespace velmora::kest::camera
