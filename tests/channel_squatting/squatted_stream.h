// A running stream of the camera beside a squatted section, and what it delivers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/api.h"
#include "tests/pipeline/stream_fixture.h"

namespace velmora::kest::camera::testing {

using Picture = std::vector<BYTE>;

// What the camera draws while it has no frame.
Picture PlaceholderPicture();
// A full-size channel header that the camera would accept, with frame `sequence` published
// into its slot, whose pixels are all `fill`. A camera shows only a frame published after its
// start.
void WriteAcceptedChannelWithFrame(std::span<std::uint8_t> section, std::uint8_t fill,
                                   std::uint64_t sequence = 1);

class SquattedStream {
  public:
    // A started stream delivering RGB32, so that a sample is the staging frame byte for byte.
    HRESULT Start();
    ~SquattedStream();
    // One request's picture; empty when the request failed or queued no single sample.
    Picture Request();

  private:
    StreamParts parts_;
};

}  // namespace velmora::kest::camera::testing
