// The camera as the Frame Server runs it, the whole activation chain in this process,
// streaming RGB32, so that a stress test can judge every sample byte for byte.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tests/stress/checked_frames.h"

namespace velmora::kest::camera::testing {

class Rgb32Camera {
  public:
    // Class object, activator, source given the platform's allocator, RGB32 selected, Start,
    // and the stream it announced.
    // Reports through GoogleTest's fatal assertions.
    void Start();
    // One sample, a frame time after the last, classified; a request without its sample
    // counts as torn.
    SampleKind NextSample(std::uint64_t& frame);
    // Shuts source and activator down and lets every reference go, last made first.
    void Close();

    std::span<const std::uint8_t> Placeholder() const { return placeholder_; }

  private:
    // Nanoseconds of the portable layer's manual clock: an arbitrary start, and the 60 fps
    // frame time by which each request moves it on.
    static constexpr std::uint64_t kClockStart = 1'000'000'000'000;
    static constexpr std::uint64_t kFrameTime = 16'666'700;

    ComPtr<IClassFactory> factory_;
    ComPtr<IMFActivate> activator_;
    ComPtr<IMFMediaSource> source_;
    ComPtr<IMFVideoSampleAllocatorEx> allocator_;
    ComPtr<IMFMediaStream> stream_;
    std::vector<std::uint8_t> placeholder_;
};

}  // namespace velmora::kest::camera::testing
