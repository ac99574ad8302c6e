// Pictures for the torn-frame stress: frame N carries N at the start of every row, a fill
// that differs in every byte between odd and even frames, and in its last eight bytes a
// checksum over everything before them. A copy that mixes two frames anywhere fails at
// least one of the three.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace velmora::kest::camera::testing {

// Paints frame after frame into the caller's picture at producer speed: the fill of each
// parity is painted once, and per frame only the row numbers and the checksum change.
class CheckedFramePainter {
  public:
    CheckedFramePainter();
    // Frame `frame` (at least 1) as a 1920x1080 BGRA picture, valid until the next Paint of
    // a frame of the same parity.
    std::span<const std::uint8_t> Paint(std::uint64_t frame);

  private:
    std::unique_ptr<std::uint8_t[]> pictures_[2];
    std::uint64_t fillSums_[2];
};

enum class SampleKind {
    WholeFrame,
    Placeholder,
    Torn,
};

// Whether `sample` is exactly one painted frame (its number in `frame`), exactly
// `placeholder`, or anything else.
SampleKind ClassifySample(std::span<const std::uint8_t> sample,
                          std::span<const std::uint8_t> placeholder, std::uint64_t& frame);

}  // namespace velmora::kest::camera::testing
