// A consumer nobody here wrote: gst-launch-1.0's pipewiresrc reading the camera node in one
// format, its buffers written whole into a FIFO that a thread of the test reads frame by
// frame, telling each picture apart as the placeholder or a numbered frame, byte for byte.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/black_box/expected_pictures.h"
#include "tests/support/child_process.h"

namespace velmora::kest::camera::testing {

// What one consumer saw: a frame number per buffer (0 the placeholder) and the first
// picture that was neither.
struct ConsumedFrames {
    std::vector<std::uint32_t> numbers;
    std::string mismatch;
};

// A buffer as read: its number and a hash of all its bytes (or, for the test pattern, whether
// it is one). The pictures themselves are
// compared after the run, once per number: a reader that falls behind the camera would make
// it drop frames.
struct ReadBuffer {
    std::uint32_t number = 0;
    std::size_t hash = 0;
    bool wellFormed = true;
};

// The raw video format a consumer asks pipewiresrc for, at 1920x1080 and 60 fps.
enum class StreamFormat { Nv12, Bgrx, Yuy2 };

// What the producer sends: the helper's numbered frames, checked byte for byte, or
// kest-feed's test pattern (BGRx only), checked by its bars and read by its frame counter.
enum class FedPictures { Numbered, TestPattern };

class FrameConsumer {
  public:
    // `buffers` 0: reads until stopped.
    FrameConsumer(StreamFormat format, std::uint32_t buffers, std::filesystem::path folder,
                  FedPictures fed = FedPictures::Numbered);
    FrameConsumer(const FrameConsumer&) = delete;
    FrameConsumer& operator=(const FrameConsumer&) = delete;
    ~FrameConsumer();

    // Extra pipewiresrc properties, "fd=5" for example, are appended to the element.
    bool Start(const std::string& sourceProperties = "target-object=kest-camera");
    // The buffers read so far.
    std::size_t Count() const;
    // Every buffer read so far, each checked against the picture its number stands for.
    ConsumedFrames Frames();
    // gst-launch's own end: its exit code once it has ended within `limit`, else -2.
    int WaitForEnd(std::chrono::milliseconds limit);
    void Kill() { process_.Kill(); }
    std::string Errors() const { return process_.Output() + process_.Errors(); }

  private:
    void Read();

    StreamFormat format_;
    std::uint32_t buffers_;
    std::filesystem::path fifo_;
    FedPictures fed_;
    ChildProcess process_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    int fifoDescriptor_ = -1;
    mutable std::mutex mutex_;
    std::vector<ReadBuffer> read_;
    std::vector<std::uint8_t> firstPlaceholder_;
};

// The frame numbers of a run with the placeholder (0) before the feed's first frame and
// after its last: "" when the run keeps the rules (frames never go back; no frame after a
// placeholder once frames were seen), else what broke them.
std::string OrderProblem(const std::vector<std::uint32_t>& numbers);

}  // namespace velmora::kest::camera::testing
