// The writer side of the frame channel, for producer applications and tests: it creates or
// opens the same section as the camera and publishes pictures by the slots' sequence words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "channel/mapped_view.h"
#include "channel/mapping_handle.h"

namespace velmora::kest::camera {

class FrameProducer {
  public:
    FrameProducer() = default;
    FrameProducer(const FrameProducer&) = delete;
    FrameProducer& operator=(const FrameProducer&) = delete;
    ~FrameProducer();

    // Creates or opens and maps the section, writing a header when it has no magic. True
    // when the section is mapped and its header is acceptable to the camera.
    bool Open();

    // Publishes one 1920x1080 BGRA picture (rows of 7680 bytes, no gap) under `sequence`,
    // which must not be 0 and should differ from the number published before it.
    bool Publish(std::uint64_t sequence, std::span<const std::uint8_t> picture,
                 std::uint64_t frameStamp);

    // The camera's last heartbeat (monotonic microseconds), or 0 while nothing is mapped.
    std::uint64_t ReadHeartbeat() const;

    std::span<std::uint8_t> MappedBytes() const;

  private:
    MappingHandle mappingHandle;
    MappedView viewBase;
};

}  // namespace velmora::kest::camera
