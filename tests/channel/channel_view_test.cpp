// The channel's header rules and its sequence-lock read, on sections in ordinary memory. The
// read's seam lets a test play the producer between a copy and the second look at the word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "channel/channel_view.h"
#include "channel/frame_channel_layout.h"
#include "tests/channel/test_section.h"

namespace velmora::kest::camera {
namespace {

using testing::TestSection;

// True for an empty span too, so callers pass spans that are known to have bytes.
bool AllBytesAre(std::span<const std::uint8_t> bytes, std::uint8_t value) {
    return std::all_of(bytes.begin(), bytes.end(), [value](std::uint8_t b) { return b == value; });
}

// A copy of the whole header, so that comparing two of them also catches a write to a field the
// test does not name. Pixels are not covered.
std::vector<std::uint8_t> HeaderBytes(const TestSection& section) {
    auto bytes = section.Bytes();
    return {bytes.begin(), bytes.begin() + kChannelHeaderBytes};
}

// Sets the four fields a header is accepted by and leaves the counters, slot words and stamps as
// they are.
void WriteAcceptedHeader(FrameChannelHeader& header) {
    header.magic = kChannelMagic;
    header.version = kChannelVersion;
    header.slotCount = kChannelSlotCount;
    header.frameBytes = kFrameBytes;
}

// Records the offset of every header store and whether the section validated right after it.
struct RecordingStore {
    // Pointers, so a copy of this functor still records into the test's own lists.
    const TestSection* section;
    std::vector<std::size_t>* offsets;
    std::vector<bool>* validAfter;

    // Stands in for the header store, so it has to make the store itself before it records
    // anything. The template covers both the 32-bit and the 64-bit fields.
    template <class Field>
    void operator()(Field& field, Field value, std::memory_order order) const {
        std::atomic_ref<Field>(field).store(value, order);
        offsets->push_back(static_cast<std::size_t>(reinterpret_cast<std::uint8_t*>(&field) -
                                                    section->Bytes().data()));
        // Validating here plays a reader that opens the section between two stores.
        validAfter->push_back(ChannelView::Validate(section->Bytes()).IsValid());
    }
};

TEST(ChannelHeader, FreshSectionGetsEveryFieldBeforeTheMagic) {
    TestSection section;
    std::vector<std::size_t> offsets;
    std::vector<bool> validAfter;
    ChannelView view = ChannelView::InitializeHeader(
        section.Bytes(), RecordingStore{&section, &offsets, &validAfter});

    EXPECT_TRUE(view.IsValid());
    // Version, slot count and frame size come first at 4, 8 and 12, then the latest sequence at
    // 16, the heartbeat at 24 and the three slot words at 32, 64 and 96. The magic at 0 is last.
    const std::vector<std::size_t> expectedOrder = {4, 8, 12, 16, 24, 32, 64, 96, 0};
    EXPECT_EQ(offsets, expectedOrder);
    // No reader may accept the header before the last store, the magic, has been made.
    const std::vector<bool> expectedValidity = {false, false, false, false, false,
                                                false, false, false, true};
    EXPECT_EQ(validAfter, expectedValidity);
}

TEST(ChannelHeader, AllZeroSectionGetsTheHeaderAndNothingElse) {
    TestSection section;
    ChannelView view = ChannelView::InitializeHeader(section.Bytes());

    ASSERT_TRUE(view.IsValid());
    // Written out as bytes, not read through the header struct, so that a change of field order,
    // width or byte order fails here even if the struct and the code change together.
    const std::uint8_t expectedHeaderStart[16] = {0x54, 0x53, 0x45, 0x4B, 2,    0,    0,    0,
                                                  3,    0,    0,    0,    0x00, 0x90, 0x7E, 0};
    EXPECT_EQ(std::memcmp(section.Bytes().data(), expectedHeaderStart, 16), 0);
    EXPECT_TRUE(AllBytesAre(section.Bytes().subspan(16), 0))
        << "sequence words, stamps, reserved bytes and pixels stay zero";
    EXPECT_EQ(view.LatestSequence(), 0u);
}

TEST(ChannelHeader, MissingMagicResetsCountersButKeepsStampsReservedAndPixels) {
    TestSection section;
    FrameChannelHeader& header = section.Header();
    // The magic is still zero, so the section counts as not set up, whatever the other fields
    // hold.
    header.version = 9;
    header.latestSequence = 77;
    header.heartbeat = 55;
    for (FrameSlotRecord& slot : header.slots) {
        slot.sequenceWord = 13;
        slot.frameStamp = 0x1122334455667788u;
        std::memset(slot.reserved, 0x5A, sizeof slot.reserved);
    }
    for (std::size_t k = 0; k < kChannelSlotCount; ++k)
        std::memset(section.Slot(k).data(), 0xC3, kFrameBytes);

    ASSERT_TRUE(ChannelView::InitializeHeader(section.Bytes()).IsValid());

    EXPECT_EQ(header.magic, kChannelMagic);
    EXPECT_EQ(header.version, kChannelVersion);
    EXPECT_EQ(header.slotCount, kChannelSlotCount);
    EXPECT_EQ(header.frameBytes, kFrameBytes);
    // With the latest sequence back at 0 a reader finds nothing published, so the old stamps and
    // pixels can stay without being shown as a frame.
    EXPECT_EQ(header.latestSequence, 0u);
    EXPECT_EQ(header.heartbeat, 0u);
    for (const FrameSlotRecord& slot : header.slots) {
        EXPECT_EQ(slot.sequenceWord, 0u);
        EXPECT_EQ(slot.frameStamp, 0x1122334455667788u);
        EXPECT_TRUE(AllBytesAre(slot.reserved, 0x5A));
    }
    for (std::size_t k = 0; k < kChannelSlotCount; ++k)
        EXPECT_TRUE(AllBytesAre(section.Slot(k), 0xC3)) << "slot " << k;
}

struct UnacceptableHeader {
    const char* what;
    std::uint32_t version;
    std::uint32_t slotCount;
    std::uint32_t frameBytes;
};

class HeaderWithMagic : public ::testing::TestWithParam<UnacceptableHeader> {};

TEST_P(HeaderWithMagic, IsNeverRewrittenAndNoViewIsValid) {
    const UnacceptableHeader& row = GetParam();
    TestSection section;
    FrameChannelHeader& header = section.Header();
    header.magic = kChannelMagic;
    header.version = row.version;
    header.slotCount = row.slotCount;
    header.frameBytes = row.frameBytes;
    // Makes the section look as if frame 5 were ready: 5 % 3 is slot 2, and its word 8 is even.
    // The read below must therefore fail because of the header, not for want of a frame.
    header.latestSequence = 5;
    header.slots[2].sequenceWord = 8;
    const std::vector<std::uint8_t> before = HeaderBytes(section);

    // The magic is present, so InitializeHeader must leave a header of another layout alone
    // instead of replacing it.
    ChannelView initialized = ChannelView::InitializeHeader(section.Bytes());
    ChannelView validated = ChannelView::Validate(section.Bytes());

    EXPECT_FALSE(initialized.IsValid());
    EXPECT_FALSE(validated.IsValid());
    EXPECT_EQ(HeaderBytes(section), before);
    // An invalid view can still be called: it reports sequence 0, drops the heartbeat and refuses
    // the read.
    EXPECT_EQ(validated.LatestSequence(), 0u);
    validated.WriteHeartbeat(123);
    EXPECT_EQ(HeaderBytes(section), before);
    // 0xEE and 42 are marks; if either changes, a refused read has written to its outputs.
    std::vector<std::uint8_t> destination(kFrameBytes, 0xEE);
    std::uint64_t stamp = 42;
    EXPECT_FALSE(validated.ReadLatestFrame(destination, kFrameStride, stamp));
    EXPECT_TRUE(AllBytesAre(destination, 0xEE));
    EXPECT_EQ(stamp, 42u);
}

// Each row spoils one field and keeps the other two right, except the last, which zeroes all
// three. The text in what becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, HeaderWithMagic,
    ::testing::Values(
        UnacceptableHeader{"version1", 1, kChannelSlotCount, kFrameBytes},
        UnacceptableHeader{"version3", 3, kChannelSlotCount, kFrameBytes},
        UnacceptableHeader{"slotCount2", kChannelVersion, 2, kFrameBytes},
        UnacceptableHeader{"slotCount4", kChannelVersion, 4, kFrameBytes},
        UnacceptableHeader{"frameBytesShort", kChannelVersion, kChannelSlotCount, kFrameBytes - 1},
        UnacceptableHeader{"frameBytesLong", kChannelVersion, kChannelSlotCount, 0xFFFFFFFFu},
        UnacceptableHeader{"allZero", 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ChannelHeader, ShortOrMissingBytesGiveNoViewAndAreNotWritten) {
    // One byte short of the full size. The header itself would fit, yet nothing may be written to
    // it.
    TestSection shortSection(kChannelBytes - 1);
    EXPECT_FALSE(ChannelView::InitializeHeader(shortSection.Bytes()).IsValid());
    EXPECT_TRUE(AllBytesAre(shortSection.Bytes(), 0));

    // A well-formed header does not make a short section acceptable.
    WriteAcceptedHeader(shortSection.Header());
    EXPECT_FALSE(ChannelView::Validate(shortSection.Bytes()).IsValid());

    EXPECT_FALSE(ChannelView::InitializeHeader({}).IsValid());
    EXPECT_FALSE(ChannelView::Validate({}).IsValid());
    EXPECT_FALSE(ChannelView().IsValid());
}

TEST(ChannelHeader, ValidateWritesNothingAndAcceptsExactlyTheLayout) {
    TestSection zero;
    EXPECT_FALSE(ChannelView::Validate(zero.Bytes()).IsValid());
    EXPECT_TRUE(AllBytesAre(zero.Bytes(), 0));

    // The size is a lower limit: 4096 bytes more than the layout needs are accepted.
    TestSection larger(kChannelBytes + 4096);
    WriteAcceptedHeader(larger.Header());
    // Eight different bytes, so a read of half the field or in the wrong byte order gives another
    // number.
    larger.Header().latestSequence = 0x0102030405060708u;
    ChannelView view = ChannelView::Validate(larger.Bytes());
    ASSERT_TRUE(view.IsValid());
    EXPECT_EQ(view.LatestSequence(), 0x0102030405060708u);

    // Byte order is part of the layout: the magic's bytes reversed are not the magic.
    larger.Header().magic = 0x5453454B;
    // The same section was accepted a moment ago and the magic alone has changed, so the refusal
    // is due to it.
    EXPECT_FALSE(ChannelView::Validate(larger.Bytes()).IsValid());
}

TEST(ChannelHeader, HeartbeatIsOneLittleEndianStoreAtOffset24) {
    TestSection section;
    ChannelView view = ChannelView::InitializeHeader(section.Bytes());
    std::vector<std::uint8_t> expected = HeaderBytes(section);
    // The value written below, least significant byte first.
    const std::uint8_t heartbeat[8] = {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
    std::memcpy(expected.data() + 24, heartbeat, 8);

    view.WriteHeartbeat(0x0123456789ABCDEFu);

    // Comparing the whole header shows that the bytes around offset 24 kept their values.
    EXPECT_EQ(HeaderBytes(section), expected);
}

// A valid section with each slot filled with its own byte and stamp.
class FrameRead : public ::testing::Test {
  protected:
    // The latest sequence stays 0 here, so each test has to set it before a read can succeed.
    void SetUp() override {
        view_ = ChannelView::InitializeHeader(section_.Bytes());
        ASSERT_TRUE(view_.IsValid());
        for (std::size_t k = 0; k < kChannelSlotCount; ++k) {
            std::memset(section_.Slot(k).data(), SlotByte(k), kFrameBytes);
            section_.Header().slots[k].frameStamp = SlotStamp(k);
            // Words 2, 4 and 6: an even word marks a slot at rest, an odd one a slot being
            // written.
            section_.Header().slots[k].sequenceWord = 2 * (k + 1);
        }
    }

    // 0x11, 0x22 and 0x33 for slots 0, 1 and 2, so the copied bytes show which slot was read.
    static std::uint8_t SlotByte(std::size_t k) {
        return static_cast<std::uint8_t>(0x11 * (k + 1));
    }
    static std::uint64_t SlotStamp(std::size_t k) { return 1000 + k; }

    FrameChannelHeader& Header() { return section_.Header(); }

    TestSection section_;
    ChannelView view_;
    // Neither 0xEE nor the stamp 42 belongs to a slot, so both reveal whether a read wrote its
    // outputs.
    std::vector<std::uint8_t> destination_ = std::vector<std::uint8_t>(kFrameBytes, 0xEE);
    std::uint64_t stamp_ = 42;
};

TEST_F(FrameRead, SlotIsTheLatestSequenceModuloThree) {
    // The last row is the largest 64-bit value, which 3 divides evenly, hence slot 0; arithmetic
    // in a narrower or signed type could go wrong there.
    const struct {
        std::uint64_t latest;
        std::size_t slot;
    } rows[] = {{5, 2}, {3, 0}, {4, 1}, {0xFFFFFFFFFFFFFFFFu, 0}};
    for (const auto& row : rows) {
        Header().latestSequence = row.latest;
        // Wipes the previous row's copy, so a read that writes nothing cannot pass on old bytes.
        std::fill(destination_.begin(), destination_.end(), 0xEE);
        EXPECT_TRUE(view_.ReadLatestFrame(destination_, kFrameStride, stamp_)) << row.latest;
        EXPECT_TRUE(AllBytesAre(destination_, SlotByte(row.slot))) << row.latest;
        EXPECT_EQ(stamp_, SlotStamp(row.slot)) << row.latest;
    }
}

TEST_F(FrameRead, CopiesIntoTheStartOfALargerDestination) {
    Header().latestSequence = 4;
    // Adds 16 marked bytes past the frame, which the copy must not reach.
    destination_.resize(kFrameBytes + 16, 0xEE);
    EXPECT_TRUE(view_.ReadLatestFrame(destination_, kFrameStride, stamp_));
    EXPECT_TRUE(AllBytesAre(std::span(destination_).first(kFrameBytes), SlotByte(1)));
    EXPECT_TRUE(AllBytesAre(std::span(destination_).subspan(kFrameBytes), 0xEE));
}

TEST_F(FrameRead, RefusedDestinationIsNotWritten) {
    Header().latestSequence = 5;
    // The seam runs after a copy, so a count of 0 proves that the refusal came before any pixel
    // was touched.
    int copies = 0;
    auto countCopies = [&copies](int) { ++copies; };

    // The stride has to match exactly: one byte more is refused just like one byte less.
    EXPECT_FALSE(view_.ReadLatestFrame(destination_, kFrameStride + 1, stamp_, countCopies));
    EXPECT_FALSE(view_.ReadLatestFrame(destination_, kFrameStride - 1, stamp_, countCopies));
    EXPECT_FALSE(view_.ReadLatestFrame(std::span(destination_).first(kFrameBytes - 1), kFrameStride,
                                       stamp_, countCopies));
    EXPECT_FALSE(view_.ReadLatestFrame({}, kFrameStride, stamp_, countCopies));

    EXPECT_EQ(copies, 0);
    EXPECT_TRUE(AllBytesAre(destination_, 0xEE));
    EXPECT_EQ(stamp_, 42u);
}

TEST_F(FrameRead, NothingPublishedReturnsAtOnce) {
    // 0 means nothing is published. Slot 0 has an even word and a full picture, so taking 0 % 3 as
    // a slot would wrongly succeed.
    Header().latestSequence = 0;
    int copies = 0;
    EXPECT_FALSE(
        view_.ReadLatestFrame(destination_, kFrameStride, stamp_, [&copies](int) { ++copies; }));
    EXPECT_EQ(copies, 0);
    EXPECT_TRUE(AllBytesAre(destination_, 0xEE));
    EXPECT_EQ(stamp_, 42u);
}

TEST_F(FrameRead, SlotBeingWrittenOnEveryAttemptIsNeverCopied) {
    Header().latestSequence = 5;
    // Odd, and nobody changes it during the read, so each attempt finds the slot busy and gives up
    // before copying.
    Header().slots[2].sequenceWord = 7;
    int copies = 0;
    EXPECT_FALSE(
        view_.ReadLatestFrame(destination_, kFrameStride, stamp_, [&copies](int) { ++copies; }));
    EXPECT_EQ(copies, 0);
    EXPECT_TRUE(AllBytesAre(destination_, 0xEE));
    EXPECT_EQ(stamp_, 42u);
}

// Plays a producer that rewrites slot 2 during the first `rewrites` copies: each rewrite
// stores byte `attempt + 1` and moves the word on by two.
struct RewriteDuringCopy {
    FrameChannelHeader* header;
    std::span<std::uint8_t> slot;
    int rewrites;
    std::vector<int>* attempts;

    void operator()(int attempt) const {
        attempts->push_back(attempt);
        // From this attempt on the slot is left alone, so with rewrites = 3 attempts 0, 1 and 2
        // are disturbed and attempt 3 is not.
        if (attempt >= rewrites)
            return;
        std::memset(slot.data(), attempt + 1, slot.size());
        header->slots[2].frameStamp = 2000 + static_cast<std::uint64_t>(attempt);
        // Two steps keep the word even, so the next attempt may copy again, while the changed
        // value makes the current copy fail its second look.
        header->slots[2].sequenceWord += 2;
    }
};

TEST_F(FrameRead, SlotRewrittenDuringEveryCopyFailsWithTheFourthCopyInPlace) {
    Header().latestSequence = 5;
    // Replaces the slot's 0x33, so that the first copy sees 0 and each later one the number of its
    // attempt.
    std::memset(section_.Slot(2).data(), 0, kFrameBytes);
    std::vector<int> attempts;

    EXPECT_FALSE(
        view_.ReadLatestFrame(destination_, kFrameStride, stamp_,
                              RewriteDuringCopy{&Header(), section_.Slot(2), 4, &attempts}));

    EXPECT_EQ(attempts, (std::vector<int>{0, 1, 2, 3}));
    // Copies saw bytes 0, 1, 2 and 3; the rewrite after the fourth (4) was not copied.
    EXPECT_TRUE(AllBytesAre(destination_, 3));
    // The destination has been overwritten by now but the stamp has not: after a failed read the
    // pixels must not be used.
    EXPECT_EQ(stamp_, 42u);
}

TEST_F(FrameRead, FourthAttemptStillCounts) {
    Header().latestSequence = 5;
    std::vector<int> attempts;

    // Three rewrites spoil the first three copies; the fourth, the last one allowed, finds the
    // word unchanged and succeeds.
    EXPECT_TRUE(
        view_.ReadLatestFrame(destination_, kFrameStride, stamp_,
                              RewriteDuringCopy{&Header(), section_.Slot(2), 3, &attempts}));

    EXPECT_EQ(attempts, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(AllBytesAre(destination_, 3));
    // The stamp belongs to the picture copied: the third rewrite, attempt 2, stored byte 3
    // together with stamp 2000 + 2.
    EXPECT_EQ(stamp_, 2002u);
}

TEST_F(FrameRead, EachAttemptUsesTheLatestSequenceItRead) {
    Header().latestSequence = 5;
    std::vector<std::uint64_t> latestAtCopy;
    // The producer moves on twice: to frame 7 (slot 1) during the first copy, then to 9
    // (slot 0) during the second; the third copy is left alone.
    auto producer = [&](int attempt) {
        // Recorded before the producer moves on, so the list holds the sequence each copy was made
        // under.
        latestAtCopy.push_back(Header().latestSequence);
        if (attempt == 0) {
            // Moving the word of the slot just copied is what spoils the attempt; a new latest
            // sequence alone would not show that a retry reads it afresh.
            Header().slots[2].sequenceWord += 2;
            Header().latestSequence = 7;
        } else if (attempt == 1) {
            Header().slots[1].sequenceWord += 2;
            Header().latestSequence = 9;
        }
    };

    EXPECT_TRUE(view_.ReadLatestFrame(destination_, kFrameStride, stamp_, producer));

    EXPECT_EQ(latestAtCopy, (std::vector<std::uint64_t>{5, 7, 9}));
    // 9 % 3 is slot 0. A read that held on to its first sequence would have returned to slot 2 and
    // brought 0x33.
    EXPECT_TRUE(AllBytesAre(destination_, SlotByte(0)));
    EXPECT_EQ(stamp_, SlotStamp(0));
}

TEST_F(FrameRead, LatestSequenceFallingToZeroEndsTheReadWithTheLastCopy) {
    Header().latestSequence = 4;
    int copies = 0;
    auto producer = [&](int) {
        ++copies;
        // Spoils the copy of slot 1 (4 % 3), so a second attempt is due; it then finds sequence 0
        // and stops, which is why one copy is counted.
        Header().slots[1].sequenceWord += 2;
        Header().latestSequence = 0;
    };

    EXPECT_FALSE(view_.ReadLatestFrame(destination_, kFrameStride, stamp_, producer));

    EXPECT_EQ(copies, 1);
    // The discarded copy stays in the destination, so only the return value and the untouched
    // stamp tell the caller that there is no frame.
    EXPECT_TRUE(AllBytesAre(destination_, SlotByte(1)));
    EXPECT_EQ(stamp_, 42u);
}

TEST_F(FrameRead, HeaderSpoiledAfterValidationStillReadsOnlyFixedOffsets) {
    // Validation happens per request; within one read, header fields other than the latest
    // sequence and the slot words are not consulted, so a spoiled size changes nothing.
    Header().latestSequence = 3;
    Header().frameBytes = 0xFFFFFFFFu;
    // If the slot were taken modulo this field, sequence 3 would give slot 3, past the last one;
    // the fixed count of three gives slot 0.
    Header().slotCount = 0xFFFFFFFFu;
    EXPECT_TRUE(view_.ReadLatestFrame(destination_, kFrameStride, stamp_));
    EXPECT_TRUE(AllBytesAre(destination_, SlotByte(0)));
    // The spoiled header is caught the next time the section is validated.
    EXPECT_FALSE(ChannelView::Validate(section_.Bytes()).IsValid());
}

}  // namespace
}  // namespace velmora::kest::camera
