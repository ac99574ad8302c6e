// The camera's process started again and again while one producer keeps running: each new
// kest-host process loads the library afresh, activates a new camera, finds the producer's
// section, and shows the producer's newest frame from its first sample on; between the
// runs the producer's consumer-presence query says that no camera reads, and during each
// run that one does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "producer/producer_client.h"
#include "tests/black_box/numbered_frames.h"
#include "tests/kest_host/host_run_fixture.h"
#include "tests/kest_host/tool_process.h"
#include "tests/support/waiting_probe.h"
#include "tools/camera_host/exit_codes.h"

namespace velmora::kest::camera {
namespace {

using namespace std::chrono_literals;

constexpr int kCameraRuns = 4;
// Far beyond the heartbeat's spacing at 60 requests a second, even on a loaded machine.
constexpr std::chrono::microseconds kPresenceMaxAge = 200ms;
// Bounds on polls of 5 ms: how long a camera may take to start, or its heartbeat to age.
constexpr int kPresencePolls = 4000;

// One SDK handle, open for the whole test, publishing numbered frames 1, 2, 3, ... and
// asking after each whether a consumer reads. It is the only producer on a channel it made,
// so the SDK's sequence number of each frame is the frame's own number.
class RunningProducer {
  public:
    ~RunningProducer() { Stop(); }

    bool Start() {
        if (client_.Open() != KEST_PRODUCER_OK)
            return false;
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    void Stop() {
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
    }

    std::uint32_t Published() const { return published_.load(); }
    bool ConsumerReads() const { return alive_.load(); }
    bool Failed() const { return failed_.load(); }

  private:
    void Run() {
        std::vector<std::uint8_t> picture(testing::kBgraBytes);
        for (std::uint32_t frame = 1; !stop_.load(); ++frame) {
            testing::PaintNumberedFrame(picture, frame);
            bool alive = false;
            if (client_.Publish(picture.data(), picture.size(), frame) != KEST_PRODUCER_OK ||
                client_.ConsumerAlive(kPresenceMaxAge, alive) != KEST_PRODUCER_OK) {
                failed_.store(true);
                return;
            }
            published_.store(frame);
            alive_.store(alive);
            std::this_thread::sleep_for(2ms);
        }
    }

    ProducerClient client_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> alive_{false};
    std::atomic<std::uint32_t> published_{0};
};

// The frame number of every sample in a run's NV12 video (0 for the placeholder).
std::vector<std::uint32_t> FrameNumbersOfVideo(const std::string& path) {
    std::vector<std::uint32_t> numbers;
    std::ifstream video(path, std::ios::binary);
    std::string line;
    if (!std::getline(video, line) || line.rfind("YUV4MPEG2 W1920 H1080", 0) != 0)
        return numbers;
    // The planes of a 4:2:0 frame have the size of an NV12 picture, and the number is read
    // from the luma plane alone.
    std::vector<std::uint8_t> planes(testing::kNv12Bytes);
    while (std::getline(video, line) && line == "FRAME") {
        if (!video.read(reinterpret_cast<char*>(planes.data()),
                        static_cast<std::streamsize>(planes.size())))
            break;
        numbers.push_back(testing::FrameNumberOfNv12(planes));
    }
    return numbers;
}

bool WaitForPresence(const RunningProducer& producer, bool reads, testing::ChildProcess* host) {
    for (int poll = 0; poll < kPresencePolls; ++poll) {
        if (producer.ConsumerReads() == reads)
            return true;
        if (host && host->HasExited())
            return producer.ConsumerReads() == reads;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

using CameraRestartTest = testing::HostRunFixture;

TEST_F(CameraRestartTest, EachNewCameraProcessTakesTheRunningProducersNewestFrame) {
    RunningProducer producer;
    ASSERT_TRUE(producer.Start());
    ASSERT_TRUE(velmora::kest::testing::WaitUntil([&] {
        return producer.Published() >= 3 || producer.Failed();
    })) << "the producer published "
        << producer.Published() << " frames";
    ASSERT_FALSE(producer.Failed());
    EXPECT_FALSE(producer.ConsumerReads()) << "a consumer reads before any camera ran";

    std::uint32_t lastShown = 0;
    std::string firstFrames;
    for (int run = 1; run <= kCameraRuns; ++run) {
        SCOPED_TRACE(::testing::Message() << "camera process " << run);
        const std::string video = File("run-" + std::to_string(run) + ".y4m");
        const std::string summary = File("summary-" + std::to_string(run) + ".txt");
        const std::uint32_t publishedBefore = producer.Published();
        testing::ChildProcess host;
        ASSERT_TRUE(host.Start(KEST_HOST_PROGRAM,
                               {"--library", KEST_CAMERA_LIBRARY, "--no-progress", "--seconds",
                                "0.5", "--y4m", video, "--summary", summary},
                               testing::ChildOutput::Merged));
        EXPECT_TRUE(WaitForPresence(producer, true, &host))
            << "the producer never saw this camera read";
        ASSERT_EQ(host.Wait(), host::kExitSuccess) << host.Output();
        EXPECT_NE(testing::ReadWholeFile(summary).find("DllCanUnloadNow: S_OK"), std::string::npos);

        const std::vector<std::uint32_t> shown = FrameNumbersOfVideo(video);
        std::filesystem::remove(video);
        ASSERT_EQ(shown.size(), 30u);
        // A new camera has taken nothing yet: its first request takes the newest frame.
        EXPECT_GE(shown.front(), publishedBefore) << "the first sample is not a recent frame";
        EXPECT_GT(shown.front(), lastShown) << "the first sample is older than the last run's";
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
        EXPECT_GT(std::count_if(shown.begin() + 1, shown.end(),
                                [&](std::uint32_t frame) { return frame != shown.front(); }),
                  0)
            << "the camera did not follow the producer";
        EXPECT_LE(shown.back(), producer.Published());
        lastShown = shown.back();
        firstFrames += (run == 1 ? "" : ", ") + std::to_string(shown.front());

        EXPECT_TRUE(WaitForPresence(producer, false, nullptr))
            << "the producer still sees a consumer after the camera's process ended";
    }
    producer.Stop();
    EXPECT_FALSE(producer.Failed());
    std::printf(
        "camera restarts: %d camera processes in turn against one producer (%u frames); first "
        "frames shown %s; presence went true and false again each time\n",
        kCameraRuns, producer.Published(), firstFrames.c_str());
}

}  // namespace
}  // namespace velmora::kest::camera
