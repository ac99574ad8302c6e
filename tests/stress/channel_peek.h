// A read-only look into the camera's section, for a test that wants to know what a producer
// it killed has left behind.
#pragma once

#include <cstdint>
#include <span>

#include "channel/mapped_view.h"
#include "channel/mapping_handle.h"

namespace velmora::kest::camera::testing {

class ChannelPeek {
  public:
    // Maps the section that the camera of this process uses; false when it is not there.
    bool Open();

    std::uint64_t LatestSequence() const;
    std::uint64_t SequenceWord(std::size_t slot) const;
    std::span<const std::uint8_t> Slot(std::size_t slot) const;

  private:
    const std::uint8_t* base_ = nullptr;
    MappingHandle handle_;
    MappedView view_;
};

}  // namespace velmora::kest::camera::testing
