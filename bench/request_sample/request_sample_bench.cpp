// One sample request on a running stream, the camera's work 60 times a second inside the
// Frame Server: with a new frame on every request (the 1080p60 NV12 and RGB32 types, and
// then every offered type) and with none. Two
// baselines, measured in the same run: memcpy of one 1080p frame within the cache, and
// memcpy of the frame a producer on another core has just published, which is what a
// request with a new frame reads.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/frame_baseline.h"
#include "bench/support/private_channels.h"
#include "channel/frame_channel_layout.h"
#include "picture/nv12_conversion.h"
#include "picture/picture_copy.h"
#include "pipeline/kest_camera_source.h"
#include "pipeline/sample_allocation.h"
#include "pipeline/video_format.h"
#include "platform/byte_buffer.h"
#include "platform/com_ptr.h"
#include "platform/portable/testing.h"
#include "producer/frame_producer.h"

namespace velmora::kest::camera {
namespace {

using bench::kMemcpyName;
const char* const kColdMemcpyName = "Memcpy/1080p/FromProducer";

struct Frames {
    std::vector<std::uint8_t> bgra = std::vector<std::uint8_t>(kFrameBytes, 0x5A);
};

Frames& SharedFrames() {
    static Frames frames;
    return frames;
}

// The producer on a core of its own, as in real use where it is another process: its
// writes reach the camera through the memory system, not from the camera core's own cache,
// and its reads of the picture it publishes do not pass through that cache either.
class ProducerThread {
  public:
    ProducerThread() : worker_([this] { Run(); }) {}
    ProducerThread(const ProducerThread&) = delete;
    ProducerThread& operator=(const ProducerThread&) = delete;
    ~ProducerThread() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }

    bool Open() {
        return Call([this] { return producer_.Open(); });
    }
    std::span<std::uint8_t> MappedBytes() const { return producer_.MappedBytes(); }
    // The slot that a publish under `sequence` wrote.
    const std::uint8_t* Slot(std::uint64_t sequence) const {
        return MappedBytes().data() + kChannelHeaderBytes +
               (sequence % kChannelSlotCount) * kFrameBytes;
    }
    bool Publish(std::uint64_t sequence) {
        return Call([this, sequence] {
            return producer_.Publish(sequence, SharedFrames().bgra, sequence);
        });
    }

  private:
    template <class Work>
    bool Call(Work work) {
        std::unique_lock lock(mutex_);
        job_ = work;
        done_ = false;
        wake_.notify_all();
        wake_.wait(lock, [this] { return done_; });
        return result_;
    }

    void Run() {
        PinToProducerCore();
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || job_; });
            if (stopping_)
                return;
            result_ = job_();
            job_ = nullptr;
            done_ = true;
            wake_.notify_all();
        }
    }

    // The producer keeps one core; the camera's thread may run on any other, so that the
    // scheduler can still move it away from a busy core but never onto the producer's.
    void PinToProducerCore() {
        if (producerCpu_ < 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(producerCpu_, &one);
        pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
    }

    // As the process started, before any thread of it was pinned.
    static const cpu_set_t& ProcessCpus() {
        static const cpu_set_t cpus = [] {
            cpu_set_t all;
            CPU_ZERO(&all);
            if (sched_getaffinity(0, sizeof(all), &all) != 0)
                CPU_ZERO(&all);
            return all;
        }();
        return cpus;
    }

    // Takes the last allowed core for the producer and leaves the caller all the others;
    // -1, pinning nothing, with fewer than two cores.
    static int SplitCores() {
        cpu_set_t others = ProcessCpus();
        if (CPU_COUNT(&others) < 2)
            return -1;
        int last = -1;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &others))
                last = cpu;
        }
        CPU_CLR(last, &others);
        if (pthread_setaffinity_np(pthread_self(), sizeof(others), &others) != 0)
            return -1;
        return last;
    }

    const int producerCpu_ = SplitCores();
    FrameProducer producer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<bool()> job_;
    bool result_ = false;
    bool done_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

// The frame the producer has just published, copied out of its slot the way a request with
// a new frame must read it: through the memory system, from another core's writes.
void MemcpyFromProducer(benchmark::State& state) {
    ProducerThread producer;
    if (!producer.Open()) {
        state.SkipWithError("the producer could not open the channel");
        return;
    }
    std::vector<std::uint8_t> copy(kFrameBytes, 0);
    std::uint64_t sequence = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool published = producer.Publish(++sequence);
        state.ResumeTiming();
        if (!published) {
            state.SkipWithError("the producer could not publish");
            break;
        }
        std::memcpy(copy.data(), producer.Slot(sequence), kFrameBytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

// Where a request's sample comes from: the pool of the allocator the Frame Server gives, or,
// with every sample of that pool held by its consumers, a plain sample and a fresh 2D buffer
// every time, whose pages the layer maps and unmaps as the platform's heap does for a block
// of that size.
enum class Samples { Pooled, Fallback };

// A started source and its stream, made the way the Frame Server makes them, with the
// platform's allocator given through SetDefaultAllocator, and a producer on the same channel.
class RunningCamera {
  public:
    explicit RunningCamera(DWORD typeIndex) {
        if (FAILED(KestCameraSource::Create(nullptr, 1, &source_)))
            return;
        ComPtr<IMFVideoSampleAllocatorEx> allocator;
        if (FAILED(MFCreateVideoSampleAllocatorEx(IID_IMFVideoSampleAllocatorEx,
                                                  allocator.PutVoid())) ||
            FAILED(source_->SetDefaultAllocator(0, allocator.Get()))) {
            return;
        }
        ComPtr<IMFPresentationDescriptor> descriptor;
        if (FAILED(source_->CreatePresentationDescriptor(descriptor.Put())))
            return;
        if (FAILED(SelectType(descriptor.Get(), typeIndex)))
            return;
        if (FAILED(source_->Start(descriptor.Get(), nullptr, nullptr)))
            return;
        ComPtr<IMFMediaEvent> event;
        if (FAILED(source_->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put())))
            return;
        PROPVARIANT value;
        PropVariantInit(&value);
        if (SUCCEEDED(event->GetValue(&value)) && value.vt == VT_UNKNOWN && value.punkVal) {
            value.punkVal->QueryInterface(IID_IMFMediaStream, stream_.PutVoid());
        }
        PropVariantClear(&value);
        // The first request after a start may wait a frame time for a frame newer than the
        // one the channel holds.
        ready_ = stream_ && producer_.Open() && Request(nullptr, nullptr, true);
    }
    ~RunningCamera() {
        if (source_)
            source_->Shutdown();
    }

    bool Ready() const { return ready_; }

    bool Publish(std::uint64_t sequence) { return producer_.Publish(sequence); }

    // Takes and keeps samples, each `frameTime` on, until the pool has none left.
    bool HoldWholePool(std::uint64_t frameTime) {
        while (held_.size() < SampleAllocation::kMaximumSamples) {
            portable::testing::AdvanceClock(frameTime);
            if (!Request(nullptr, &held_.emplace_back()))
                return false;
        }
        return true;
    }

    // One request and the collection of its sample, as the Frame Server does both; with
    // `consumer`, the sample's picture is then read into it, as its consumer does next.
    // With `held`, the event is kept there, and with it its sample.
    // With `mayWait`, the sample may come after the call.
    bool Request(std::vector<std::uint8_t>* consumer = nullptr,
                 ComPtr<IMFMediaEvent>* held = nullptr, bool mayWait = false) {
        if (FAILED(stream_->RequestSample(nullptr)))
            return false;
        ComPtr<IMFMediaEvent> event;
        for (;;) {
            if (FAILED(stream_->GetEvent(mayWait ? 0 : MF_EVENT_FLAG_NO_WAIT, event.Put())))
                return false;
            MediaEventType type = MEUnknown;
            event->GetType(&type);
            if (type != MEMediaSample)
                continue;
            if (held)
                *held = event;
            return consumer == nullptr || ReadSample(event.Get(), *consumer);
        }
    }

  private:
    static bool ReadSample(IMFMediaEvent* event, std::vector<std::uint8_t>& consumer) {
        PROPVARIANT value;
        PropVariantInit(&value);
        ComPtr<IMFSample> sample;
        if (SUCCEEDED(event->GetValue(&value)) && value.vt == VT_UNKNOWN && value.punkVal)
            value.punkVal->QueryInterface(IID_IMFSample, sample.PutVoid());
        PropVariantClear(&value);
        ComPtr<IMFMediaBuffer> buffer;
        ComPtr<IMF2DBuffer> picture;
        DWORD length = 0;
        BYTE* scanline = nullptr;
        LONG pitch = 0;
        if (!sample || FAILED(sample->GetBufferByIndex(0, buffer.Put())) ||
            FAILED(buffer->QueryInterface(IID_IMF2DBuffer, picture.PutVoid())) ||
            FAILED(picture->GetContiguousLength(&length)) || length > consumer.size() ||
            FAILED(picture->Lock2D(&scanline, &pitch))) {
            return false;
        }
        // The benchmark's buffers are packed (pitch = row bytes), so the picture is one run;
        // a bottom-up one (RGB32) starts at its last row.
        const std::uint64_t rowBytes = pitch < 0 ? -std::int64_t{pitch} : pitch;
        const std::uint64_t rows = rowBytes == 0 ? 0 : length / rowBytes;
        const BYTE* first = pitch < 0 && rows > 0 ? scanline - (rows - 1) * rowBytes : scanline;
        std::memcpy(consumer.data(), first, length);
        picture->Unlock2D();
        benchmark::DoNotOptimize(consumer.data());
        benchmark::ClobberMemory();
        return true;
    }

    static HRESULT SelectType(IMFPresentationDescriptor* descriptor, DWORD typeIndex) {
        BOOL selected = FALSE;
        ComPtr<IMFStreamDescriptor> streamDescriptor;
        HRESULT hr = descriptor->GetStreamDescriptorByIndex(0, &selected, streamDescriptor.Put());
        if (FAILED(hr))
            return hr;
        ComPtr<IMFMediaTypeHandler> handler;
        hr = streamDescriptor->GetMediaTypeHandler(handler.Put());
        if (FAILED(hr))
            return hr;
        ComPtr<IMFMediaType> type;
        hr = handler->GetMediaTypeByIndex(typeIndex, type.Put());
        if (FAILED(hr))
            return hr;
        return handler->SetCurrentMediaType(type.Get());
    }

    ComPtr<KestCameraSource> source_;
    ComPtr<IMFMediaStream> stream_;
    ProducerThread producer_;
    // The events of the samples a consumer holds, the whole pool, for Samples::Fallback.
    std::vector<ComPtr<IMFMediaEvent>> held_;
    bool ready_ = false;
};

// The frame time of the slowest mode, 30 fps, in nanoseconds: a request this far apart is
// answered within its call in every mode.
constexpr std::uint64_t kFrameNanoseconds = 33'333'300;

// Whether the timed work ends with the sample in hand or with its picture read by the
// consumer too: the second shows what the way the camera writes the sample costs its reader.
enum class Consumer { Ignores, Reads };

// `typeIndex` is the offered type's: 0 is 1080p60 NV12, 1 1080p60 RGB32.
void RequestSamples(benchmark::State& state, DWORD typeIndex, bool newFrames, Samples samples,
                    Consumer consumer) {
    RunningCamera camera(typeIndex);
    if (!camera.Ready()) {
        state.SkipWithError("the camera did not start");
        return;
    }
    std::vector<std::uint8_t> consumed(consumer == Consumer::Reads ? kFrameBytes : 0);
    std::uint64_t sequence = 0;
    // Requests come a frame time apart on the layer's manual clock, so that each is answered
    // within its call and the figure is the work of a request, not a wait for the rate.
    // Started where the system clock stands, so that time does not go back behind the
    // camera's start.
    portable::testing::UseManualClock(static_cast<std::uint64_t>(MFGetSystemTime()) * 100);
    if (samples == Samples::Fallback && !camera.HoldWholePool(kFrameNanoseconds)) {
        state.SkipWithError("the pool could not be taken");
        portable::testing::UseSystemClock();
        return;
    }
    for (auto _ : state) {
        // Publishing is the producer's cost, on another core in another process in real use.
        state.PauseTiming();
        portable::testing::AdvanceClock(kFrameNanoseconds);
        const bool published = !newFrames || camera.Publish(++sequence);
        state.ResumeTiming();
        if (!published) {
            state.SkipWithError("the producer could not publish");
            break;
        }
        if (!camera.Request(consumer == Consumer::Reads ? &consumed : nullptr)) {
            state.SkipWithError("RequestSample failed");
            break;
        }
        // At 60 requests a second the released sample is back in its pool long before the
        // next request; here the platform's thread is waited for outside the timing.
        state.PauseTiming();
        portable::testing::WaitForCallbacks();
        state.ResumeTiming();
    }
    // The share of one core this costs at 60 requests a second: 60 x seconds per request.
    state.counters["core_share_at_60fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 60.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    portable::testing::UseSystemClock();
}

// The memory work that a request with a new frame cannot avoid, without the camera around
// it: one read of the slot the producer just wrote into the sample's pooled buffer and, in
// the same pass, into one of two alternating copies kept for repeats (NV12: its picture;
// RGB32: the staging frame). What RequestSample costs above this is the camera's own.
void FixedWork(benchmark::State& state, bool nv12) {
    ProducerThread producer;
    if (!producer.Open()) {
        state.SkipWithError("the producer could not open the channel");
        return;
    }
    const DWORD length = nv12 ? kNv12SampleBytes : kFrameBytes;
    ByteBuffer kept[2];
    ByteBuffer sample;
    if (!kept[0].GrowTo(length) || !kept[1].GrowTo(length) || !sample.GrowTo(length)) {
        state.SkipWithError("no memory for the buffers");
        return;
    }
    std::uint64_t sequence = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool published = producer.Publish(++sequence);
        state.ResumeTiming();
        if (!published) {
            state.SkipWithError("the producer could not publish");
            break;
        }
        const std::span<const std::uint8_t> slot(producer.Slot(sequence), kFrameBytes);
        ByteBuffer& copy = kept[sequence % 2];
        const bool done =
            nv12 ? ConvertBgraToNv12Pass(slot, kFrameStride, kFrameWidth, kFrameHeight,
                                         {sample.Bytes(), kNv12Stride, copy.Bytes(), {}})
                 : CopyPicture(slot, copy.Bytes(), sample.Bytes());
        if (!done) {
            state.SkipWithError("the pass refused its arguments");
            break;
        }
        benchmark::DoNotOptimize(sample.Data());
        benchmark::ClobberMemory();
    }
}

// "Yuy2/720p30": the subtype, then the size and rate.
std::string ModeName(const VideoMode& mode) {
    const char* format = mode.format == SampleFormat::Nv12   ? "Nv12"
                         : mode.format == SampleFormat::Yuy2 ? "Yuy2"
                                                             : "Rgb32";
    return std::string(format) + "/" + std::to_string(mode.height) + "p" +
           std::to_string(mode.framesPerSecond);
}

void Register() {
    const auto configure = [](benchmark::internal::Benchmark* benchmark) {
        benchmark->Unit(benchmark::kMicrosecond)->UseRealTime();
    };
    configure(benchmark::RegisterBenchmark(kMemcpyName, bench::MemcpyFrame));
    configure(benchmark::RegisterBenchmark(kColdMemcpyName, MemcpyFromProducer));
    configure(benchmark::RegisterBenchmark("RequestSample/Nv12/NewFrame", RequestSamples, 0u, true,
                                           Samples::Pooled, Consumer::Ignores));
    configure(benchmark::RegisterBenchmark("RequestSample/Rgb32/NewFrame", RequestSamples, 1u, true,
                                           Samples::Pooled, Consumer::Ignores));
    configure(benchmark::RegisterBenchmark("RequestSample/Nv12/NewFrame/Fallback", RequestSamples,
                                           0u, true, Samples::Fallback, Consumer::Ignores));
    configure(benchmark::RegisterBenchmark("RequestSample/Rgb32/NewFrame/Fallback", RequestSamples,
                                           1u, true, Samples::Fallback, Consumer::Ignores));
    configure(benchmark::RegisterBenchmark("FixedWork/Nv12/NewFrame", FixedWork, true));
    configure(benchmark::RegisterBenchmark("FixedWork/Rgb32/NewFrame", FixedWork, false));
    for (DWORD index = 0; index < kVideoModes.size(); ++index) {
        configure(benchmark::RegisterBenchmark(
            ("RequestSample/" + ModeName(kVideoModes[index]) + "/NewFrame").c_str(), RequestSamples,
            index, true, Samples::Pooled, Consumer::Ignores));
    }
    // The 1080p60 types, each written its own way: NV12 and YUY2 by their passes, RGB32 by a
    // copy.
    for (DWORD index : {0u, 2u, 1u}) {
        configure(benchmark::RegisterBenchmark(
            ("RequestSample/" + ModeName(kVideoModes[index]) + "/NewFrame/ThenRead").c_str(),
            RequestSamples, index, true, Samples::Pooled, Consumer::Reads));
    }
    configure(benchmark::RegisterBenchmark("RequestSample/Nv12/NoNewFrame", RequestSamples, 0u,
                                           false, Samples::Pooled, Consumer::Ignores));
    configure(benchmark::RegisterBenchmark("RequestSample/Rgb32/NoNewFrame", RequestSamples, 1u,
                                           false, Samples::Pooled, Consumer::Ignores));
}

}  // namespace
}  // namespace velmora::kest::camera

int main(int argc, char** argv) {
    using namespace velmora::kest;
    camera::Register();
    return bench::RunOnPrivateChannels(
        argc, argv,
        {{"x_memcpy", camera::kMemcpyName}, {"x_cold_memcpy", camera::kColdMemcpyName}});
}
