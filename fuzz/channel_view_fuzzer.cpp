// Hostile bytes in the channel's header and slot records, through every view operation: the
// header rules, the heartbeat and the sequence-lock read, with a producer that rewrites the
// section between each copy and the re-read of the slot's word. Each result is held against
// a model of the read protocol, so a wrong answer is a crash like any other.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "channel/channel_view.h"
#include "channel/frame_channel_layout.h"
#include "channel/fresh_header.h"
#include "fuzz/fuzz_check.h"

namespace velmora::kest::camera {
namespace {

constexpr std::uint8_t kCanary = 0xA5;
// Room past a whole frame, so that a copy longer than a frame is seen.
constexpr std::size_t kDestinationBytes = kFrameBytes + 64;
constexpr std::size_t kMarkerBytes = 8;

// Allocated once: a fresh 24 MB section per input would dwarf the work under test.
struct Buffers {
    // Allocated as 64-bit words so that the header's 64-bit fields are aligned when the bytes are
    // viewed as a FrameChannelHeader.
    std::unique_ptr<std::uint64_t[]> section{new std::uint64_t[kChannelBytes / 8]()};
    std::unique_ptr<std::uint64_t[]> destination{new std::uint64_t[kDestinationBytes / 8]()};

    std::uint8_t* Section() { return reinterpret_cast<std::uint8_t*>(section.get()); }
    std::uint8_t* Destination() { return reinterpret_cast<std::uint8_t*>(destination.get()); }
    FrameChannelHeader& Header() { return *reinterpret_cast<FrameChannelHeader*>(Section()); }
    // Slots follow the header without gaps: slot 1 starts at 128 + 8294400 = 8294528.
    std::uint8_t* Slot(std::size_t index) {
        return Section() + kChannelHeaderBytes + index * kFrameBytes;
    }
};

// The section's bytes carry over from one input to the next, so RunOne rewrites the header and all
// slot markers before it uses them.
Buffers& TheBuffers() {
    static Buffers* buffers = new Buffers;  // kept until exit
    return *buffers;
}

// What the producer does to the section at one point of the read.
struct Mutation {
    enum Kind : std::uint8_t {
        LatestSequence,
        SequenceWord,
        FrameStamp,
        Pixels,
        Magic,
        Version,
        // The number of kinds, used as the bound when one is drawn; Apply does nothing for it.
        Count,
    };
    // The read attempt, 0 to 3, after whose copy the change is made.
    int attempt;
    Kind kind;
    // Used for sequence words, frame stamps and pixels; the other kinds ignore it.
    std::size_t slot;
    std::uint64_t value;
};

// The header and the pixel markers as the model sees them.
struct ModelSection {
    FrameChannelHeader header;
    // One 64-bit value stands for a whole slot's pixels, so the model needs no 24 MB copy.
    std::array<std::uint64_t, kChannelSlotCount> markers;
};

// Shared by the real section and the model, so that both go through the same change. Magic and
// version take the low 32 bits of the value.
void Apply(const Mutation& mutation, FrameChannelHeader& header, std::uint64_t* markers) {
    switch (mutation.kind) {
        case Mutation::LatestSequence:
            header.latestSequence = mutation.value;
            break;
        case Mutation::SequenceWord:
            header.slots[mutation.slot].sequenceWord = mutation.value;
            break;
        case Mutation::FrameStamp:
            header.slots[mutation.slot].frameStamp = mutation.value;
            break;
        case Mutation::Pixels:
            markers[mutation.slot] = mutation.value;
            break;
        case Mutation::Magic:
            header.magic = static_cast<std::uint32_t>(mutation.value);
            break;
        case Mutation::Version:
            header.version = static_cast<std::uint32_t>(mutation.value);
            break;
        case Mutation::Count:
            break;
    }
}

// Every mutation planned for `attempt`, on the real section. Pixel markers sit at both ends
// of a slot, so that a short copy is seen as well as a misplaced one.
void ApplyToSection(const std::vector<Mutation>& mutations, int attempt, Buffers& buffers) {
    for (const Mutation& mutation : mutations) {
        if (mutation.attempt != attempt)
            continue;
        // Scratch space for Apply; the real pixels are written by the copies below.
        std::uint64_t markers[kChannelSlotCount] = {};
        Apply(mutation, buffers.Header(), markers);
        if (mutation.kind == Mutation::Pixels) {
            std::uint8_t* slot = buffers.Slot(mutation.slot);
            std::memcpy(slot, &mutation.value, kMarkerBytes);
            std::memcpy(slot + kFrameBytes - kMarkerBytes, &mutation.value, kMarkerBytes);
        }
    }
}

// What a read must give. A read that fails in the end may still have copied, so the marker counts
// whenever `copied` is set, the stamp only when `result` is.
struct ReadOutcome {
    bool result = false;
    bool copied = false;
    std::uint64_t marker = 0;  // of the last copy
    std::uint64_t stamp = 0;
};

// The read protocol, step by step, on the model's own copy of the section.
ReadOutcome ModelRead(ModelSection model, bool acceptable, const std::vector<Mutation>& mutations) {
    ReadOutcome outcome;
    if (!acceptable)
        return outcome;
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Read anew on each attempt, so a mutation can send the retry to another slot, or end it
        // with zero after a copy was already made.
        const std::uint64_t sequence = model.header.latestSequence;
        if (sequence == 0)
            return outcome;
        // Sequence 7, for example, lies in slot 7 % 3 = 1.
        const std::size_t slot = sequence % kChannelSlotCount;
        const std::uint64_t before = model.header.slots[slot].sequenceWord;
        // An odd word uses up the attempt without a copy, and so without that attempt's mutations.
        if ((before & 1) != 0)
            continue;
        outcome.copied = true;
        // Taken before the mutations: the copy holds the old pixels even if the slot changes right
        // after it.
        outcome.marker = model.markers[slot];
        for (const Mutation& mutation : mutations)
            if (mutation.attempt == attempt)
                Apply(mutation, model.header, model.markers.data());
        // Only the slot's word decides. Going from 4 to 6 forces a retry, while a changed magic or
        // version does not stop a read under way.
        if (model.header.slots[slot].sequenceWord == before) {
            outcome.result = true;
            // Read after the mutations, so a stamp changed under an unchanged word is expected
            // with its new value.
            outcome.stamp = model.header.slots[slot].frameStamp;
            return outcome;
        }
    }
    return outcome;
}

bool HeaderAcceptable(const FrameChannelHeader& header) {
    return header.magic == kChannelMagic && header.version == kChannelVersion &&
           header.slotCount == kChannelSlotCount && header.frameBytes == kFrameBytes;
}

std::uint64_t Marker(const std::uint8_t* at) {
    std::uint64_t value = 0;
    std::memcpy(&value, at, kMarkerBytes);
    return value;
}

// Marks the first 8 bytes, then everything from 8 bytes before the frame's end to the buffer's
// end: 8 + 64 = 72 bytes.
void SetCanaries(std::uint8_t* destination) {
    std::memset(destination, kCanary, kMarkerBytes);
    std::memset(destination + kFrameBytes - kMarkerBytes, kCanary,
                kDestinationBytes - kFrameBytes + kMarkerBytes);
}

bool CanaryAt(const std::uint8_t* at, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i)
        if (at[i] != kCanary)
            return false;
    return true;
}

void RunOne(FuzzedDataProvider& input) {
    Buffers& buffers = TheBuffers();

    std::uint8_t headerBytes[kChannelHeaderBytes] = {};
    // A short input fills only part of the array; the rest stays zero.
    input.ConsumeData(headerBytes, sizeof(headerBytes));
    std::memcpy(buffers.Section(), headerBytes, sizeof(headerBytes));
    ModelSection model{};
    for (std::size_t slot = 0; slot < kChannelSlotCount; ++slot) {
        model.markers[slot] = input.ConsumeIntegral<std::uint64_t>();
        // Borrows the pixel mutation to put the same marker in the section as in the model.
        ApplyToSection({{0, Mutation::Pixels, slot, model.markers[slot]}}, 0, buffers);
    }

    // Sections shorter than the layout, and none at all, are refused without a write.
    std::span<std::uint8_t> bytes(buffers.Section(), kChannelBytes);
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            bytes = {};
            break;
        case 1:
            bytes = bytes.first(input.ConsumeIntegralInRange<std::size_t>(0, kChannelBytes - 1));
            break;
        default:
            break;
    }
    const bool longEnough = bytes.data() != nullptr && bytes.size() >= kChannelBytes;

    FrameChannelHeader before{};
    std::memcpy(&before, buffers.Section(), sizeof(before));
    FrameChannelHeader expected = before;
    ChannelView view;
    // Initializing must write a fresh header only where the magic is wrong. A right magic with a
    // wrong version is left as it is, and the view must then be invalid.
    if (input.ConsumeBool()) {
        view = ChannelView::InitializeHeader(bytes);
        if (longEnough && before.magic != kChannelMagic)
            WriteFreshHeader(expected);
    } else {
        view = ChannelView::Validate(bytes);
    }
    // Compares all 128 bytes, so a stray write to a stamp or reserved byte is caught too.
    KEST_FUZZ_CHECK(std::memcmp(&expected, buffers.Section(), sizeof(expected)) == 0);
    // Judged on the header as it should stand after the call, not as the input gave it.
    const bool valid = longEnough && HeaderAcceptable(expected);
    KEST_FUZZ_CHECK(view.IsValid() == valid);
    KEST_FUZZ_CHECK(ChannelView::Validate(bytes).IsValid() == valid);
    KEST_FUZZ_CHECK(view.LatestSequence() == (valid ? expected.latestSequence : 0));

    const std::uint64_t heartbeat = input.ConsumeIntegral<std::uint64_t>();
    // Called on invalid views too, where the comparison below demands that nothing was written.
    view.WriteHeartbeat(heartbeat);
    if (valid)
        expected.heartbeat = heartbeat;
    KEST_FUZZ_CHECK(std::memcmp(&expected, buffers.Section(), sizeof(expected)) == 0);

    std::size_t stride = kFrameStride;
    if (!input.ConsumeBool())
        stride = input.ConsumeIntegral<std::size_t>();
    std::size_t destinationSize = kFrameBytes;
    if (!input.ConsumeBool())
        destinationSize = input.ConsumeIntegralInRange<std::size_t>(0, kDestinationBytes);
    std::span<std::uint8_t> destination(buffers.Destination(), destinationSize);
    if (input.ConsumeIntegralInRange<int>(0, 15) == 0)
        destination = {};

    // Applied in vector order on both sides, so of two changes to one field in the same attempt
    // the later wins.
    std::vector<Mutation> mutations;
    while (mutations.size() < 16 && input.remaining_bytes() > 0) {
        Mutation mutation{};
        mutation.attempt = input.ConsumeIntegralInRange<int>(0, 3);
        mutation.kind =
            static_cast<Mutation::Kind>(input.ConsumeIntegralInRange<int>(0, Mutation::Count - 1));
        mutation.slot = input.ConsumeIntegralInRange<std::size_t>(0, kChannelSlotCount - 1);
        mutation.value = input.ConsumeIntegral<std::uint64_t>();
        mutations.push_back(mutation);
    }

    model.header = expected;
    // A destination longer than a frame is acceptable; a shorter or null one, or another stride,
    // must be refused before any copy.
    const bool readable = valid && stride == kFrameStride && destination.data() != nullptr &&
                          destination.size() >= kFrameBytes;
    const ReadOutcome want = ModelRead(model, readable, mutations);

    SetCanaries(buffers.Destination());
    // Differs from the wanted stamp in every bit, so a read that forgets to store it cannot pass
    // by chance.
    std::uint64_t stamp = ~want.stamp;
    const std::uint64_t stampBefore = stamp;
    int lastAttempt = -1;
    const bool result = view.ReadLatestFrame(destination, stride, stamp, [&](int attempt) {
        // Attempt numbers must rise strictly and stay below four, the model's limit.
        KEST_FUZZ_CHECK(attempt > lastAttempt && attempt < 4);
        lastAttempt = attempt;
        // Changes the section between the copy and the second look at the slot's word, as a racing
        // producer would.
        ApplyToSection(mutations, attempt, buffers);
    });

    KEST_FUZZ_CHECK(result == want.result);
    // A failed read must leave the caller's stamp as it was.
    KEST_FUZZ_CHECK(stamp == (result ? want.stamp : stampBefore));
    KEST_FUZZ_CHECK((lastAttempt >= 0) == want.copied);
    const std::uint8_t* out = buffers.Destination();
    // Holds for failed reads as well: the last copy stays in the destination.
    if (want.copied) {
        KEST_FUZZ_CHECK(Marker(out) == want.marker);
        KEST_FUZZ_CHECK(Marker(out + kFrameBytes - kMarkerBytes) == want.marker);
    } else {
        KEST_FUZZ_CHECK(CanaryAt(out, kMarkerBytes));
        KEST_FUZZ_CHECK(CanaryAt(out + kFrameBytes - kMarkerBytes, kMarkerBytes));
    }
    // The 64 bytes past the frame must survive every outcome.
    KEST_FUZZ_CHECK(CanaryAt(out + kFrameBytes, kDestinationBytes - kFrameBytes));
}

}  // namespace
}  // namespace velmora::kest::camera

// A failed check aborts inside RunOne, so reaching the return means the input passed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    velmora::kest::camera::RunOne(input);
    return 0;
}
