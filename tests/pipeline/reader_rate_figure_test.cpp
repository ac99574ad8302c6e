// The rate a reader that asks again the moment each sample arrives gets, on the real clock,
// with a producer publishing a new frame all the while: printed per type as frames a
// second and as a ratio to the type's nominal rate. A figure to read, not a verdict on time;
// what is asserted holds on any machine: samples came, each later than the one before.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "pipeline/video_format.h"
#include "producer/frame_producer.h"
#include "tests/pipeline/stream_fixture.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"

namespace velmora::kest::camera {
namespace {

using testing::MakeStream;
using testing::SampleOf;
using testing::StreamParts;

// The optimised build reads long enough for a figure within a few tenths of a percent; the
// sanitizer builds only show that the reader runs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr auto kReadTime = std::chrono::milliseconds(500);
#else
constexpr auto kReadTime = std::chrono::seconds(4);
#endif

// Publishes a new frame every few milliseconds until stopped, so that every sample
// converts a new frame, as with a live producer.
class BusyProducer {
  public:
    BusyProducer() {
        EXPECT_TRUE(producer_.Open());
        thread_ = std::thread([this] {
            std::vector<std::uint8_t> picture(kFrameBytes);
            for (std::uint64_t sequence = 1; !stop_.load(); ++sequence) {
                picture[sequence % picture.size()] ^= 0xFF;
                producer_.Publish(sequence, picture, sequence);
                // The producer's own pace, not a wait for the camera.
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
        });
    }
    ~BusyProducer() {
        stop_ = true;
        thread_.join();
    }

  private:
    FrameProducer producer_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Samples counted from the first one's arrival: `intervals` frame times in `seconds`.
struct Reading {
    unsigned intervals = 0;
    double seconds = 0;
    bool timesRise = true;
};

Reading ReadWithoutPause(KestCameraStream* stream) {
    Reading reading;
    LONGLONG lastTime = -1;
    std::chrono::steady_clock::time_point first;
    for (unsigned samples = 0;; ++samples) {
        if (FAILED(stream->RequestSample(nullptr)))
            break;
        ComPtr<IMFMediaEvent> event;
        if (FAILED(stream->GetEvent(0, event.Put())))
            break;
        ComPtr<IMFSample> sample = SampleOf(event.Get());
        if (!sample)
            break;
        const auto now = std::chrono::steady_clock::now();
        LONGLONG time = 0;
        sample->GetSampleTime(&time);
        reading.timesRise = reading.timesRise && time > lastTime;
        lastTime = time;
        if (samples == 0)
            first = now;
        reading.intervals = samples;
        reading.seconds = std::chrono::duration<double>(now - first).count();
        if (now - first >= kReadTime)
            break;
    }
    return reading;
}

const char* FormatName(SampleFormat format) {
    switch (format) {
        case SampleFormat::Nv12:
            return "NV12";
        case SampleFormat::Yuy2:
            return "YUY2";
        case SampleFormat::Rgb32:
            break;
    }
    return "RGB32";
}

// One type of kVideoModes per case, so that the cases can run side by side.
class ReaderRateFigure : public ::testing::TestWithParam<std::size_t> {
  protected:
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
        testing::RemoveSection(kFrameChannelName);
    }
    void TearDown() override { testing::RemoveSection(kFrameChannelName); }
};

TEST_P(ReaderRateFigure, AReaderWithoutPauseGetsTheModesRate) {
    const VideoMode& mode = kVideoModes[GetParam()];
    StreamParts parts;
    ASSERT_HR(MakeStream(&parts), S_OK);
    ASSERT_HR(testing::SelectMode(parts, GetParam()), S_OK);
    Reading reading;
    {
        BusyProducer producer;
        ASSERT_HR(parts.stream->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
        testing::DrainEventTypes(parts.stream.Get());
        reading = ReadWithoutPause(parts.stream.Get());
    }
    testing::ShutDownAsTheSourceDoes(parts.stream.Get());
    ASSERT_GT(reading.intervals, 0u);
    EXPECT_TRUE(reading.timesRise) << "a sample's time not after the one before";
    const double fps = reading.intervals / reading.seconds;
    const double nominal = mode.framesPerSecond;
    std::printf("reader rate: %ux%u %s at %u: %.2f fps, ratio to nominal %.4f\n", mode.width,
                mode.height, FormatName(mode.format), mode.framesPerSecond, fps, fps / nominal);
}

INSTANTIATE_TEST_SUITE_P(Types, ReaderRateFigure,
                         ::testing::Range<std::size_t>(0, kVideoModes.size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             const VideoMode& mode = kVideoModes[info.param];
                             return std::to_string(mode.height) + "p" +
                                    std::to_string(mode.framesPerSecond) + FormatName(mode.format);
                         });

}  // namespace
}  // namespace velmora::kest::camera
