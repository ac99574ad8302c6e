// Sorts the received pictures into new frames, the camera's placeholder, and repeats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmora::kest::camera::host {

enum class FrameKind { New, Placeholder, Repeated };

class FrameClassifier {
  public:
    // Both reference pictures are allocated here, not during the run.
    explicit FrameClassifier(std::size_t pictureBytes);

    // `channelMoved`: whether the channel may have offered the camera a frame it had not
    // taken yet. A picture that changes while it did not can only be the placeholder,
    // which the camera copies in by itself; that picture becomes the reference. (The first
    // picture after Start is the placeholder only when no producer has published yet.)
    FrameKind Classify(std::span<const std::uint8_t> picture, bool channelMoved);

    bool KnowsPlaceholder() const { return hasPlaceholder_; }

  private:
    std::vector<std::uint8_t> previous_;
    std::vector<std::uint8_t> placeholder_;
    bool hasPrevious_ = false;
    bool hasPlaceholder_ = false;
};

}  // namespace velmora::kest::camera::host
