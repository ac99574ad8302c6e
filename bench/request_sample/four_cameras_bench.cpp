// Several cameras of one library serving at once, each on its own channel with its own
// producer: in every round each camera's producer publishes a new frame from a thread of its
// own, then all cameras request an NV12 sample at the same moment, each from its own thread,
// as the Frame Server's threads do for apps that opened different cameras. The figure is a
// camera's request time in such a round; one camera alone, measured first in the same run,
// is the baseline (x_alone). core_share_at_60fps is the share of one core that all the
// cameras' requests take at 60 requests a second each.
#include <benchmark/benchmark.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/private_channels.h"
#include "channel/camera_channel_name.h"
#include "channel/frame_channel_layout.h"
#include "pipeline/kest_camera_source.h"
#include "platform/com_ptr.h"
#include "platform/portable/testing.h"
#include "producer/frame_producer.h"

namespace velmora::kest::camera {
namespace {

const char* const kAloneName = "Cameras/1/Nv12/NewFrame";
constexpr std::uint32_t kMostCameras = 4;

// A 60 fps frame time, rounded up: never short of the sample's duration.
constexpr std::uint64_t kFrameNanoseconds = 16'666'667;
using Clock = std::chrono::steady_clock;

// A started source of camera `number` and its stream in the default type (1080p60 NV12),
// with the producer of the same camera's channel.
class CameraUnderLoad {
  public:
    explicit CameraUnderLoad(std::uint32_t number)
        : producer_(CameraChannelName(number)),
          picture_(kFrameBytes, static_cast<std::uint8_t>(0x30 + number)) {
        if (FAILED(KestCameraSource::Create(nullptr, number, &source_)))
            return;
        ComPtr<IMFPresentationDescriptor> descriptor;
        if (FAILED(source_->CreatePresentationDescriptor(descriptor.Put())) ||
            FAILED(source_->Start(descriptor.Get(), nullptr, nullptr))) {
            return;
        }
        // The source's first event carries the new stream.
        ComPtr<IMFMediaEvent> event;
        PROPVARIANT value;
        PropVariantInit(&value);
        if (SUCCEEDED(source_->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put())) &&
            SUCCEEDED(event->GetValue(&value)) && value.vt == VT_UNKNOWN && value.punkVal) {
            value.punkVal->QueryInterface(IID_IMFMediaStream, stream_.PutVoid());
        }
        PropVariantClear(&value);
        // The first request opens the channel, which the producer then finds whole.
        ready_ = stream_ && TimedRequest(true) >= 0 && producer_.Open();
    }
    ~CameraUnderLoad() {
        if (source_)
            source_->Shutdown();
    }
    CameraUnderLoad(const CameraUnderLoad&) = delete;
    CameraUnderLoad& operator=(const CameraUnderLoad&) = delete;

    bool Ready() const { return ready_; }

    bool PublishNext() {
        ++sequence_;
        return producer_.Publish(sequence_, picture_, sequence_);
    }

    // Seconds from RequestSample to its sample in hand; negative when either failed. The
    // first request after a start may wait a frame time for a frame newer than the channel's.
    double TimedRequest(bool mayWait = false) {
        const Clock::time_point start = Clock::now();
        if (FAILED(stream_->RequestSample(nullptr)))
            return -1;
        // On the manual clock a waiting request is answered only as time moves: a frame time
        // at a time, bounded well past the placeholder's timeout.
        for (int waited = 0;;) {
            ComPtr<IMFMediaEvent> event;
            const HRESULT got = stream_->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put());
            if (got == MF_E_NO_EVENTS_AVAILABLE && mayWait && ++waited < 64) {
                portable::testing::AdvanceClock(kFrameNanoseconds);
                portable::testing::WaitForCallbacks();
                continue;
            }
            if (FAILED(got))
                return -1;
            MediaEventType type = MEUnknown;
            if (SUCCEEDED(event->GetType(&type)) && type == MEMediaSample)
                break;
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

  private:
    ComPtr<KestCameraSource> source_;
    ComPtr<IMFMediaStream> stream_;
    FrameProducer producer_;
    std::vector<std::uint8_t> picture_;
    std::uint64_t sequence_ = 0;
    bool ready_ = false;
};

// One thread per camera for its producer and one for its requests; the benchmark's thread
// runs the rounds. Every phase ends at a barrier, so that no producer writes while a camera
// requests and all requests of a round start together.
class Rounds {
  public:
    explicit Rounds(std::uint32_t cameraCount)
        : count_(cameraCount),
          seconds_(cameraCount),
          start_(cameraCount * 2 + 1),
          published_(cameraCount * 2 + 1),
          requested_(cameraCount * 2 + 1) {
        for (std::uint32_t number = 1; number <= count_; ++number)
            cameras_.push_back(std::make_unique<CameraUnderLoad>(number));
        for (const std::unique_ptr<CameraUnderLoad>& camera : cameras_)
            failed_ = failed_ || !camera->Ready();
        if (failed_)
            return;
        for (std::uint32_t index = 0; index < count_; ++index) {
            threads_.emplace_back([this, index] { Produce(index); });
            threads_.emplace_back([this, index] { Request(index); });
        }
    }
    ~Rounds() {
        if (!threads_.empty()) {
            stopping_ = true;
            start_.arrive_and_wait();
        }
        for (std::thread& thread : threads_)
            thread.join();
    }
    Rounds(const Rounds&) = delete;
    Rounds& operator=(const Rounds&) = delete;

    bool Failed() const { return failed_; }

    // One round; the cameras' mean request time in seconds, or negative on a failure. Each
    // round is a frame time later on the layer's manual clock, so that every request is
    // answered within its call and the figure is its work, not a wait for the rate.
    double Run() {
        portable::testing::AdvanceClock(kFrameNanoseconds);
        start_.arrive_and_wait();
        published_.arrive_and_wait();
        requested_.arrive_and_wait();
        if (failed_)
            return -1;
        double sum = 0;
        for (double taken : seconds_)
            sum += taken;
        // The released samples' buffers are back long before the next request at 60 a
        // second; here the callbacks are waited for between rounds.
        portable::testing::WaitForCallbacks();
        return sum / count_;
    }

  private:
    void Produce(std::uint32_t index) {
        for (;;) {
            start_.arrive_and_wait();
            if (stopping_)
                return;
            if (!cameras_[index]->PublishNext())
                failed_ = true;
            published_.arrive_and_wait();
            requested_.arrive_and_wait();
        }
    }

    void Request(std::uint32_t index) {
        for (;;) {
            start_.arrive_and_wait();
            if (stopping_)
                return;
            published_.arrive_and_wait();
            seconds_[index] = cameras_[index]->TimedRequest();
            if (seconds_[index] < 0)
                failed_ = true;
            requested_.arrive_and_wait();
        }
    }

    const std::uint32_t count_;
    std::vector<std::unique_ptr<CameraUnderLoad>> cameras_;
    std::vector<double> seconds_;
    std::atomic<bool> failed_{false};
    std::atomic<bool> stopping_{false};
    std::barrier<> start_;
    std::barrier<> published_;
    std::barrier<> requested_;
    std::vector<std::thread> threads_;
};

// The manual clock from where the system clock stands (time must not go back behind a
// camera's start) for as long as a benchmark runs.
class ManualClockScope {
  public:
    ManualClockScope() {
        portable::testing::UseManualClock(static_cast<std::uint64_t>(MFGetSystemTime()) * 100);
    }
    ~ManualClockScope() { portable::testing::UseSystemClock(); }
    ManualClockScope(const ManualClockScope&) = delete;
    ManualClockScope& operator=(const ManualClockScope&) = delete;
};

void RequestTogether(benchmark::State& state, std::uint32_t cameraCount) {
    const ManualClockScope clock;
    Rounds rounds(cameraCount);
    if (rounds.Failed()) {
        state.SkipWithError("a camera did not start");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const double seconds = rounds.Run();
        if (seconds < 0) {
            state.SkipWithError("a publish or a request failed");
            break;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    if (state.iterations() > 0) {
        const double perRequest = total / static_cast<double>(state.iterations());
        state.counters["cameras"] = cameraCount;
        state.counters["core_share_at_60fps"] = cameraCount * 60.0 * perRequest;
    }
}

void Register() {
    benchmark::RegisterBenchmark(kAloneName, RequestTogether, 1u)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark(
        ("Cameras/" + std::to_string(kMostCameras) + "/Nv12/NewFrame").c_str(), RequestTogether,
        kMostCameras)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
}

}  // namespace
}  // namespace velmora::kest::camera

int main(int argc, char** argv) {
    using namespace velmora::kest;
    camera::Register();
    return bench::RunOnPrivateChannels(argc, argv, {{"x_alone", camera::kAloneName}},
                                       camera::kMostCameras);
}
