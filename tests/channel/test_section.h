// A channel section in ordinary memory, 8-byte aligned like a mapped one, for tests that
// need no shared memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "channel/frame_channel_layout.h"

namespace velmora::kest::camera::testing {

class TestSection {
  public:
    explicit TestSection(std::size_t bytes = kChannelBytes)
        : size_(bytes), storage_(new std::uint64_t[(bytes + 7) / 8]()) {}

    std::span<std::uint8_t> Bytes() const {
        return {reinterpret_cast<std::uint8_t*>(storage_.get()), size_};
    }
    FrameChannelHeader& Header() const {
        return *reinterpret_cast<FrameChannelHeader*>(storage_.get());
    }
    std::span<std::uint8_t> Slot(std::size_t index) const {
        return Bytes().subspan(kChannelHeaderBytes + index * kFrameBytes, kFrameBytes);
    }

  private:
    std::size_t size_;
    std::unique_ptr<std::uint64_t[]> storage_;
};

}  // namespace velmora::kest::camera::testing
