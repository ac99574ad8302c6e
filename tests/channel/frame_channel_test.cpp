// FrameChannel over the real named section ("Global\KestCamera.frames"; on the portable
// target inside this process's private namespace), with the producer library and a
// producer process on the other side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "channel/channel_view.h"
#include "channel/frame_channel.h"
#include "channel/frame_channel_layout.h"
#include "platform/api.h"
#include "producer/frame_producer.h"
#include "tests/channel/frame_pattern.h"
#include "tests/support/child_process.h"
#include "tests/support/object_names.h"
#include "tests/support/raw_section.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/portable/object_namespace.h"
#include "platform/portable/testing.h"
#endif

namespace velmora::kest::camera {
namespace {

using testing::RawSection;

// An empty span passes too, so the callers first assert that the memory they hand over is not
// null.
bool AllBytesAre(std::span<const std::uint8_t> bytes, std::uint8_t value) {
    return std::all_of(bytes.begin(), bytes.end(), [value](std::uint8_t b) { return b == value; });
}

// Gives each test a clean start on one shared section name: faults are reset before and after, and
// the section is removed at the end. A section left behind would be taken over with its old header
// and sequence number, which is what SectionMadeByAProducerIsTakenAsItIs demonstrates.
class FrameChannelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
#ifndef _WIN32
        portable::testing::ResetFaults();
#endif
    }
    void TearDown() override {
#ifndef _WIN32
        portable::testing::ResetFaults();
#endif
        // The channels and producers are locals of the test bodies, so they are already destroyed
        // here. On the portable target the name outlives its handles and has to be unlinked.
        testing::RemoveSection(kFrameChannelName);
    }
};

TEST_F(FrameChannelTest, NothingIsMappedBeforeOpen) {
    FrameChannel channel;
    EXPECT_EQ(channel.MappedBytes().data(), nullptr);
    EXPECT_EQ(channel.MappedBytes().size(), 0u);
}

TEST_F(FrameChannelTest, OpenCreatesTheSectionWithAFreshHeader) {
    FrameChannel channel;
    ASSERT_TRUE(channel.Open());

    std::span<std::uint8_t> bytes = channel.MappedBytes();
    ASSERT_NE(bytes.data(), nullptr);
    EXPECT_EQ(bytes.size(), kChannelBytes);
    ChannelView view = ChannelView::Validate(bytes);
    ASSERT_TRUE(view.IsValid());
    EXPECT_EQ(view.LatestSequence(), 0u);
    // Bytes 0 to 15 are left to Validate above; everything from byte 16 to the end of the section
    // must still be zero.
    EXPECT_TRUE(AllBytesAre(bytes.subspan(16), 0)) << "counters, stamps and pixels are zero";
}

TEST_F(FrameChannelTest, OpenAfterOpenMakesNoSystemCall) {
    FrameChannel channel;
    ASSERT_TRUE(channel.Open());
    std::uint8_t* mapped = channel.MappedBytes().data();
#ifndef _WIN32
    // The counts are kept after the first Open and compared after the second. The expected single
    // create also relies on SetUp having reset the call records.
    const unsigned creates = portable::testing::CallCount("CreateFileMappingW");
    const unsigned maps = portable::testing::CallCount("MapViewOfFile");
    const unsigned conversions =
        portable::testing::CallCount("ConvertStringSecurityDescriptorToSecurityDescriptorW");
    EXPECT_EQ(creates, 1u);
#endif

    EXPECT_TRUE(channel.Open());

    EXPECT_EQ(channel.MappedBytes().data(), mapped);
#ifndef _WIN32
    EXPECT_EQ(portable::testing::CallCount("CreateFileMappingW"), creates);
    EXPECT_EQ(portable::testing::CallCount("MapViewOfFile"), maps);
    EXPECT_EQ(portable::testing::CallCount("ConvertStringSecurityDescriptorToSecurityDescriptorW"),
              conversions);
#endif
}

TEST_F(FrameChannelTest, ProducerFramesAndCameraHeartbeatCrossTheSection) {
    FrameChannel channel;
    ASSERT_TRUE(channel.Open());
    FrameProducer producer;
    ASSERT_TRUE(producer.Open());
    // Two different addresses show that the channel and the producer hold separate views, so what
    // crosses below goes through the section and not through a shared pointer.
    ASSERT_NE(producer.MappedBytes().data(), channel.MappedBytes().data());

    std::vector<std::uint8_t> picture(kFrameBytes);
    // Sequences 1, 2 and 3 go to slots 1, 2 and 0, so each of the three slots is written exactly
    // once.
    for (std::uint64_t frame = 1; frame <= 3; ++frame) {
        testing::PaintFrame(picture, frame);
        ASSERT_TRUE(producer.Publish(frame, picture, testing::StampOfFrame(frame)));
    }

    ChannelView view = ChannelView::Validate(channel.MappedBytes());
    ASSERT_TRUE(view.IsValid());
    EXPECT_EQ(view.LatestSequence(), 3u);
    std::vector<std::uint8_t> destination(kFrameBytes);
    std::uint64_t stamp = 0;
    ASSERT_TRUE(view.ReadLatestFrame(destination, kFrameStride, stamp));
    std::uint64_t frame = 0;
    // The stamp alone names the frame: 3 * 1000003 + 17 = 3000026, which IsWholeFrame turns back
    // into 3 before it checks every row against that number.
    EXPECT_TRUE(testing::IsWholeFrame(destination, stamp, frame));
    EXPECT_EQ(frame, 3u);
    // Slot 0 begins right behind the header. The read used kFrameStride as its destination stride,
    // so the copy has no gaps and can be compared in one piece.
    EXPECT_EQ(std::memcmp(destination.data(), channel.MappedBytes().data() + kChannelHeaderBytes,
                          kFrameBytes),
              0)
        << "frame 3 lies in slot 0";
    // Each publication leaves its slot's word even and moved on.
    const auto& header = *reinterpret_cast<const FrameChannelHeader*>(channel.MappedBytes().data());
    // A single publication takes a slot's word from 0 to 2; an odd value here would mean a write
    // that never finished.
    EXPECT_EQ(header.slots[0].sequenceWord, 2u);
    EXPECT_EQ(header.slots[1].sequenceWord, 2u);
    EXPECT_EQ(header.slots[2].sequenceWord, 2u);

    // The value needs more than 32 bits, so a heartbeat cut to 32 bits on either side would not
    // compare equal.
    view.WriteHeartbeat(0x123456789u);
    EXPECT_EQ(producer.ReadHeartbeat(), 0x123456789u);
}

TEST_F(FrameChannelTest, ProducerRefusesSequenceZeroAndPicturesOfAnotherSize) {
    FrameProducer producer;
    std::vector<std::uint8_t> picture(kFrameBytes, 1);
    EXPECT_FALSE(producer.Publish(1, picture, 0)) << "not open";
    ASSERT_TRUE(producer.Open());
    // Sequence 0 is what a fresh header holds before any frame, so it cannot name a published one.
    EXPECT_FALSE(producer.Publish(0, picture, 0));
    EXPECT_FALSE(producer.Publish(1, std::span(picture).first(kFrameBytes - 1), 0));
    std::vector<std::uint8_t> larger(kFrameBytes + 1, 1);
    EXPECT_FALSE(producer.Publish(1, larger, 0));
    const auto& header =
        *reinterpret_cast<const FrameChannelHeader*>(producer.MappedBytes().data());
    EXPECT_EQ(header.latestSequence, 0u);
    // Sequence 1 would go to slot 1. Its untouched word shows that the wrong sizes were refused
    // before any write to the slot began, not merely left unannounced.
    EXPECT_EQ(header.slots[1].sequenceWord, 0u);
}

// Covers the reverse start order: the producer creates the section and publishes before the camera
// side opens it. Frame 7 must survive that Open, whereas a header written afresh would put the
// latest sequence back to 0.
TEST_F(FrameChannelTest, SectionMadeByAProducerIsTakenAsItIs) {
    FrameProducer producer;
    ASSERT_TRUE(producer.Open());
    std::vector<std::uint8_t> picture(kFrameBytes);
    testing::PaintFrame(picture, 7);
    ASSERT_TRUE(producer.Publish(7, picture, testing::StampOfFrame(7)));

    FrameChannel channel;
    ASSERT_TRUE(channel.Open());

    ChannelView view = ChannelView::Validate(channel.MappedBytes());
    ASSERT_TRUE(view.IsValid());
    EXPECT_EQ(view.LatestSequence(), 7u) << "a header with the magic is not rewritten";
    std::vector<std::uint8_t> destination(kFrameBytes);
    std::uint64_t stamp = 0;
    std::uint64_t frame = 0;
    ASSERT_TRUE(view.ReadLatestFrame(destination, kFrameStride, stamp));
    EXPECT_TRUE(testing::IsWholeFrame(destination, stamp, frame));
    EXPECT_EQ(frame, 7u);
}

TEST_F(FrameChannelTest, HeaderOfAnotherVersionIsOpenedButNeverAccepted) {
    RawSection other(static_cast<DWORD>(kChannelBytes));
    ASSERT_NE(other.Base(), nullptr);
    other.Header().magic = kChannelMagic;
    // The version is the only field given a wrong value, so the refusal below can come from
    // nothing else. The sequence of 5 makes a header that Open had reset easy to tell apart.
    other.Header().version = 1;
    other.Header().slotCount = kChannelSlotCount;
    other.Header().frameBytes = kFrameBytes;
    other.Header().latestSequence = 5;
    std::vector<std::uint8_t> before(other.Base(), other.Base() + kChannelHeaderBytes);

    FrameChannel channel;
    // Open succeeds although the header is not acceptable: mapping the section and judging its
    // content are separate steps, and the second belongs to Validate.
    EXPECT_TRUE(channel.Open());

    EXPECT_FALSE(ChannelView::Validate(channel.MappedBytes()).IsValid());
    EXPECT_EQ(std::vector<std::uint8_t>(other.Base(), other.Base() + kChannelHeaderBytes), before);

    // Corrected in place, it is accepted from the next validation on.
    other.Header().version = kChannelVersion;
    // The same mapping is validated again without another Open, so a channel can stay open while
    // the other side puts its header right.
    EXPECT_TRUE(ChannelView::Validate(channel.MappedBytes()).IsValid());
}

TEST_F(FrameChannelTest, ExistingSmallerSectionIsRefusedAndNotGrown) {
    // 65536 bytes is less than kChannelBytes, so a view of the full channel cannot fit into this
    // section.
    RawSection small(65536);
    ASSERT_NE(small.Base(), nullptr);

    FrameChannel channel;
    EXPECT_FALSE(channel.Open());
    EXPECT_EQ(channel.MappedBytes().data(), nullptr);
    EXPECT_EQ(channel.MappedBytes().size(), 0u);
    EXPECT_TRUE(AllBytesAre({small.Base(), 65536}, 0)) << "no header goes into a short section";
}

// A producer process publishes at full speed while this process reads: every frame that a
// read accepts must be one whole frame, never a mix of two.
TEST_F(FrameChannelTest, FramesFromAProducerProcessArriveWhole) {
    constexpr std::uint64_t kFrameCount = 1000;
    FrameChannel channel;
    ASSERT_TRUE(channel.Open());
    ChannelView view = ChannelView::Validate(channel.MappedBytes());
    ASSERT_TRUE(view.IsValid());

    testing::ChildProcess producer;
    ASSERT_TRUE(producer.Start(testing::ProgramBesideThisOne("channel_producer_helper"),
                               {testing::ObjectNamespaceArgument(), std::to_string(kFrameCount)}));

    std::vector<std::uint8_t> destination(kFrameBytes);
    std::uint64_t heartbeat = 0;
    std::uint64_t lastSequence = 0;
    std::uint64_t lastFrame = 0;
    std::uint64_t accepted = 0;
    bool producerEnded = false;
    // Ends on the last frame, or once the producer has gone and a read after that has run.
    while (lastFrame != kFrameCount) {
        // Taken before the read, so that one full read follows the moment the exit was seen. If
        // the producer publishes frame 1000 and exits just after this round's read, HasExited
        // reports it below and the next round still fetches that frame.
        const bool finalRound = producerEnded;
        view.WriteHeartbeat(++heartbeat);
        const std::uint64_t sequence = view.LatestSequence();
        std::uint64_t stamp = 0;
        // lastSequence moves only after a successful read, so a read that was refused is tried
        // again in the next round even if no newer frame has come.
        if (sequence != 0 && sequence != lastSequence &&
            view.ReadLatestFrame(destination, kFrameStride, stamp)) {
            lastSequence = sequence;
            std::uint64_t frame = 0;
            ASSERT_TRUE(testing::IsWholeFrame(destination, stamp, frame))
                << "accepted read " << accepted << " mixes frames (stamp " << stamp << ")";
            // The read takes the newest frame, which may be newer than `sequence` said, so
            // the next round can take that same frame again; it must never go back.
            EXPECT_GE(frame, lastFrame) << "frames arrive in publication order";
            // Counts distinct frames. If `sequence` says 4 but the read already returns frame 5,
            // the next round sees 5, reads frame 5 again and must not count it twice.
            if (frame != lastFrame)
                ++accepted;
            lastFrame = frame;
        }
        if (finalRound)
            break;
        producerEnded = producer.HasExited();
    }

    RecordProperty("accepted_frames", static_cast<int>(accepted));
    EXPECT_EQ(producer.Wait(), 0);
    EXPECT_EQ(lastFrame, kFrameCount);
    // How many frames the reader catches depends on timing, so skipped frames are fine; only the
    // last one is required.
    EXPECT_GE(accepted, 1u);
}

#ifndef _WIN32

TEST_F(FrameChannelTest, SectionIsReadWriteForOwnerAndGroupWhateverTheUmask) {
    // This umask would cut a plain 0660 creation down to 0600. It is restored before the first
    // ASSERT, because an early return would otherwise leave it set for the whole test process.
    const mode_t previous = umask(0077);
    FrameChannel channel;
    const bool opened = channel.Open();
    umask(previous);
    ASSERT_TRUE(opened);

    int fd = shm_open(portable::PosixObjectName(kFrameChannelName).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat status {};
    ASSERT_EQ(fstat(fd, &status), 0);
    close(fd);
    EXPECT_EQ(status.st_mode & 0777, 0660u);
    EXPECT_EQ(static_cast<std::size_t>(status.st_size), kChannelBytes);
}

// Opens without O_CREAT, so that asking cannot itself create the section.
bool SectionExists() {
    int fd = shm_open(portable::PosixObjectName(kFrameChannelName).c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// One row names the call that fails and what the failed Open must have done by then. The failing
// call counts itself, which is why the CreateFileMappingW row expects one create.
struct OpenFailure {
    const char* failingCall;
    unsigned createCalls;
    unsigned mapCalls;
    unsigned closeCalls;
    bool sectionCreated;
};

class FailingOpen : public FrameChannelTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(FailingOpen, LeavesTheChannelClosedAndTheNextOpenTriesAgain) {
    const OpenFailure& row = GetParam();
    portable::testing::FailCall(row.failingCall, 1, E_OUTOFMEMORY);
    FrameChannel channel;

    EXPECT_FALSE(channel.Open());

    EXPECT_EQ(channel.MappedBytes().data(), nullptr);
    EXPECT_EQ(channel.MappedBytes().size(), 0u);
    EXPECT_EQ(portable::testing::CallCount("CreateFileMappingW"), row.createCalls);
    EXPECT_EQ(portable::testing::CallCount("MapViewOfFile"), row.mapCalls);
    // Only the MapViewOfFile row has a handle to give back by the time it fails, and it must be
    // closed exactly once.
    EXPECT_EQ(portable::testing::CallCount("CloseHandle"), row.closeCalls);
    EXPECT_EQ(portable::testing::CallCount("UnmapViewOfFile"), 0u);
    EXPECT_EQ(SectionExists(), row.sectionCreated);

    // In the MapViewOfFile row the first attempt left a section without a header, since there was
    // no view to write through. This Open must therefore fill in an existing section, not just a
    // new one.
    EXPECT_TRUE(channel.Open());
    EXPECT_TRUE(ChannelView::Validate(channel.MappedBytes()).IsValid());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FailingOpen,
    ::testing::Values(OpenFailure{"ConvertStringSecurityDescriptorToSecurityDescriptorW", 0, 0, 0,
                                  false},
                      OpenFailure{"CreateFileMappingW", 1, 0, 0, false},
                      OpenFailure{"MapViewOfFile", 1, 1, 1, true}),
    [](const auto& info) {
        // Gives "ConvertStringFails" for the first row. The other names contain no "Security", so
        // find returns npos and substr keeps them whole, as in "MapViewOfFileFails".
        std::string name = info.param.failingCall;
        return name.substr(0, name.find("Security")) + "Fails";
    });

TEST_F(FrameChannelTest, DestructionUnmapsTheViewThenClosesTheHandle) {
    portable::testing::StartRecording();
    {
        // The inner scope destroys the channel before the recorded calls are fetched, so the list
        // includes its cleanup.
        FrameChannel channel;
        ASSERT_TRUE(channel.Open());
    }
    const std::vector<std::string> calls = portable::testing::RecordedCalls();
    const std::vector<std::string> expected = {
        "ConvertStringSecurityDescriptorToSecurityDescriptorW", "CreateFileMappingW",
        "MapViewOfFile", "UnmapViewOfFile", "CloseHandle"};
    EXPECT_EQ(calls, expected);
}

#endif

}  // namespace
}  // namespace velmora::kest::camera
