// A started stream answering sample requests while a hostile writer rewrites the shared
// section under it: header fields, sequence words, the latest sequence, stamps and pixels.
// Every request must succeed with one sample of the current format, and afterwards the
// camera must have written nothing into the header but the heartbeat of a valid channel.
// Then, with nothing changing, samples in both formats must show one staging frame: the NV12
// one its conversion, also when made in a buffer a consumer had written over.
// The writer thread makes runs non-deterministic; each input is kept to a few requests.
#include <fuzzer/FuzzedDataProvider.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "channel/fresh_header.h"
#include "fuzz/fuzz_check.h"
#include "picture/nv12_conversion.h"
#include "platform/portable/testing.h"
#include "tests/pipeline/stream_fixture.h"
#include "tests/support/object_names.h"

namespace velmora::kest::camera {
namespace {

// The placeholder timer's timeout, in nanoseconds of the manual clock.
constexpr std::uint64_t kPlaceholderSettle = 250'000'000;

// What the writer thread does, one step at a time.
struct Step {
    enum Kind : std::uint8_t {
        LatestSequence,
        SequenceWord,
        FrameStamp,
        Pixels,
        Magic,
        Version,
        SlotCount,
        FrameBytes,
        Heartbeat,
        Publish,
        Count,
    };
    Kind kind;
    std::size_t slot;
    std::uint64_t value;
};

template <class Field>
void Store(Field& field, std::uint64_t value) {
    std::atomic_ref<Field>(field).store(static_cast<Field>(value), std::memory_order_release);
}

// The shared section as another process sees it, and a stream that reads it.
class Harness {
  public:
    Harness() {
        testing::UsePrivateObjectNamespace();
        testing::RemoveSection(kFrameChannelName);
        std::atexit([] { testing::RemoveSection(kFrameChannelName); });
        section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                     static_cast<DWORD>(kChannelBytes), kFrameChannelName);
        KEST_FUZZ_CHECK(section != nullptr);
        base = static_cast<std::uint8_t*>(
            MapViewOfFile(section, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, kChannelBytes));
        KEST_FUZZ_CHECK(base != nullptr);
        portable::testing::UseManualClock(kStartTime);
        // Every input switches layouts, and the pool rightly drops the samples of the old
        // one: their blocks wait for the next buffer of that size instead of going back to
        // the system.
        portable::testing::KeepFreedLargeBlocks(true);
        KEST_FUZZ_CHECK(SUCCEEDED(testing::MakeStream(&parts)));
        KEST_FUZZ_CHECK(SUCCEEDED(parts.stream->SetStreamState(MF_STREAM_STATE_RUNNING)));
        testing::DrainEventTypes(parts.stream.Get());
    }

    FrameChannelHeader& Header() const { return *reinterpret_cast<FrameChannelHeader*>(base); }
    std::uint8_t* Slot(std::size_t index) const {
        return base + kChannelHeaderBytes + index * kFrameBytes;
    }

    void Perform(const Step& step) const {
        FrameChannelHeader& header = Header();
        FrameSlotRecord& record = header.slots[step.slot];
        switch (step.kind) {
            case Step::LatestSequence:
                Store(header.latestSequence, step.value);
                break;
            case Step::SequenceWord:
                Store(record.sequenceWord, step.value);
                break;
            case Step::FrameStamp:
                Store(record.frameStamp, step.value);
                break;
            case Step::Pixels: {
                // A run of up to 64 KB somewhere in the slot.
                const std::size_t length = 1 + (step.value >> 48) % 65536;
                const std::size_t offset = (step.value & 0xFFFFFFFF) % (kFrameBytes - length + 1);
                std::memset(Slot(step.slot) + offset, static_cast<int>(step.value >> 32), length);
                break;
            }
            case Step::Magic:
                Store(header.magic, step.value);
                break;
            case Step::Version:
                Store(header.version, step.value);
                break;
            case Step::SlotCount:
                Store(header.slotCount, step.value);
                break;
            case Step::FrameBytes:
                Store(header.frameBytes, step.value);
                break;
            case Step::Heartbeat:
                Store(header.heartbeat, step.value);
                break;
            case Step::Publish: {
                // A well-behaved publish of a tiny change, so that frames are taken too.
                const std::uint64_t sequence = step.value | 1;
                FrameSlotRecord& target = header.slots[sequence % kChannelSlotCount];
                const std::uint64_t word =
                    std::atomic_ref<std::uint64_t>(target.sequenceWord).load() | 1;
                Store(target.sequenceWord, word);
                Slot(sequence % kChannelSlotCount)[0] = static_cast<std::uint8_t>(sequence);
                Store(target.sequenceWord, word + 1);
                Store(header.latestSequence, sequence);
                break;
            }
            case Step::Count:
                break;
        }
    }

    // One request: it must succeed and queue exactly one sample of the current format.
    ComPtr<IMFSample> Request(DWORD expectedLength) const {
        KestCameraStream* stream = parts.stream.Get();
        // A frame time after the last request at least, so that it is answered within its
        // call.
        portable::testing::AdvanceClock(testing::kFrameTimeNanoseconds);
        KEST_FUZZ_CHECK(stream->RequestSample(nullptr) == S_OK);
        ComPtr<IMFMediaEvent> event = testing::NextEvent(stream);
        KEST_FUZZ_CHECK(event);
        MediaEventType type = MEUnknown;
        KEST_FUZZ_CHECK(SUCCEEDED(event->GetType(&type)) && type == MEMediaSample);
        ComPtr<IMFSample> sample = testing::SampleOf(event.Get());
        KEST_FUZZ_CHECK(sample);
        DWORD length = 0;
        KEST_FUZZ_CHECK(SUCCEEDED(sample->GetTotalLength(&length)) && length == expectedLength);
        KEST_FUZZ_CHECK(!testing::NextEvent(stream));
        return sample;
    }

    // Into buffers kept from run to run: fresh pages for every copy cost more than the
    // request itself under AddressSanitizer.
    void RequestBytes(REFGUID subtype, DWORD expectedLength, std::vector<BYTE>& bytes) const {
        KEST_FUZZ_CHECK(SUCCEEDED(testing::SelectFormat(parts, subtype)));
        ComPtr<IMFSample> sample = Request(expectedLength);
        ComPtr<IMFMediaBuffer> buffer;
        KEST_FUZZ_CHECK(SUCCEEDED(sample->GetBufferByIndex(0, buffer.Put())));
        BYTE* data = nullptr;
        DWORD length = 0;
        KEST_FUZZ_CHECK(SUCCEEDED(buffer->Lock(&data, nullptr, &length)));
        // memcpy, which the sanitizer hands to the C library, not vector::assign, whose
        // memmove it copies byte by byte.
        bytes.resize(length);
        std::memcpy(bytes.data(), data, length);
        buffer->Unlock();
    }

    static constexpr std::uint64_t kStartTime = 1000000000000ull;
    std::vector<BYTE> nv12Sample, staging, nv12Again, converted;
    HANDLE section = nullptr;
    std::uint8_t* base = nullptr;
    testing::StreamParts parts;
};

Harness& TheHarness() {
    static Harness* harness = new Harness;  // kept until exit, like the camera's mapping
    return *harness;
}

bool HeaderAcceptable(const FrameChannelHeader& header) {
    return header.magic == kChannelMagic && header.version == kChannelVersion &&
           header.slotCount == kChannelSlotCount && header.frameBytes == kFrameBytes;
}

void RunOne(FuzzedDataProvider& input) {
    Harness& harness = TheHarness();
    FrameChannelHeader& header = harness.Header();

    if (input.ConsumeBool()) {
        std::uint8_t bytes[kChannelHeaderBytes] = {};
        input.ConsumeData(bytes, sizeof(bytes));
        std::memcpy(&header, bytes, sizeof(bytes));
    } else {
        WriteFreshHeader(header);
        Store(header.latestSequence, input.ConsumeIntegral<std::uint64_t>());
        for (FrameSlotRecord& record : header.slots)
            Store(record.sequenceWord, input.ConsumeIntegral<std::uint64_t>());
    }

    const bool nv12 = input.ConsumeBool();
    KEST_FUZZ_CHECK(SUCCEEDED(
        testing::SelectFormat(harness.parts, nv12 ? MFVideoFormat_NV12 : MFVideoFormat_RGB32)));
    const DWORD sampleLength = nv12 ? 3110400 : kFrameBytes;
    const int requests = input.ConsumeIntegralInRange<int>(1, 4);
    const int rounds = input.ConsumeIntegralInRange<int>(1, 8);
    std::vector<std::uint64_t> advances;
    for (int i = 0; i < requests; ++i)
        advances.push_back(input.ConsumeIntegralInRange<std::uint64_t>(0, 400000000));

    std::vector<Step> steps;
    while (steps.size() < 32 && input.remaining_bytes() > 0) {
        Step step{};
        step.kind = static_cast<Step::Kind>(input.ConsumeIntegralInRange<int>(0, Step::Count - 1));
        step.slot = input.ConsumeIntegralInRange<std::size_t>(0, kChannelSlotCount - 1);
        step.value = input.ConsumeIntegral<std::uint64_t>();
        steps.push_back(step);
    }

    std::thread writer([&] {
        for (int round = 0; round < rounds; ++round)
            for (const Step& step : steps)
                harness.Perform(step);
    });
    for (std::uint64_t advance : advances) {
        portable::testing::AdvanceClock(advance);
        harness.Request(sampleLength);
    }
    writer.join();

    // With the writer gone: a header that carries the magic gets nothing from the camera
    // but the heartbeat, and that only when the channel is acceptable.
    FrameChannelHeader before{};
    std::memcpy(&before, &header, sizeof(before));
    // Past the placeholder's timeout: this request settles the staging frame, which then
    // stays as it is through the few requests below, a frame time apart.
    portable::testing::AdvanceClock(kPlaceholderSettle);
    harness.Request(sampleLength);
    FrameChannelHeader after{};
    std::memcpy(&after, &header, sizeof(after));
    if (HeaderAcceptable(before))
        after.heartbeat = before.heartbeat;
    KEST_FUZZ_CHECK(std::memcmp(&before, &after, sizeof(before)) == 0);

    // The writer is gone and the clock moves a frame time per request: no new frame and no
    // placeholder due.
    // A consumer writes over the first NV12 sample, whose buffer the next one reuses.
    {
        ComPtr<IMFSample> scribbled = harness.Request(sampleLength);
        ComPtr<IMFMediaBuffer> buffer;
        KEST_FUZZ_CHECK(SUCCEEDED(scribbled->GetBufferByIndex(0, buffer.Put())));
        BYTE* data = nullptr;
        DWORD maxLength = 0;
        KEST_FUZZ_CHECK(SUCCEEDED(buffer->Lock(&data, &maxLength, nullptr)));
        std::memset(data, input.ConsumeIntegral<std::uint8_t>(), maxLength);
        buffer->Unlock();
    }
    harness.RequestBytes(MFVideoFormat_NV12, 3110400, harness.nv12Sample);
    harness.RequestBytes(MFVideoFormat_RGB32, kFrameBytes, harness.staging);
    harness.RequestBytes(MFVideoFormat_NV12, 3110400, harness.nv12Again);
    harness.converted.resize(3110400);
    KEST_FUZZ_CHECK(ConvertBgraToNv12(harness.staging, kFrameStride, kFrameWidth, kFrameHeight,
                                      harness.converted, kFrameWidth));
    KEST_FUZZ_CHECK(harness.nv12Sample == harness.converted);
    KEST_FUZZ_CHECK(harness.nv12Again == harness.converted);
}

}  // namespace
}  // namespace velmora::kest::camera

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    velmora::kest::camera::RunOne(input);
    return 0;
}
