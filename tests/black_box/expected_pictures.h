// Which picture a sample shows: the placeholder, or one of the producer helper's numbered
// frames, byte for byte in the sample's format.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

namespace velmora::kest::camera::testing {

enum class SampleFormat { Nv12, Rgb32 };

class ExpectedPictures {
  public:
    // The placeholder as first seen in a sample of `format`. In RGB32 it must be what the
    // camera promises: opaque everywhere, and either the dark grey background with a caption
    // on it or, where drawing is not possible, all black. Both forms must agree: the NV12
    // one is the conversion of the RGB32 one, whichever was seen first.
    ::testing::AssertionResult NotePlaceholder(SampleFormat format,
                                               std::span<const std::uint8_t> bytes);

    // Success when `bytes` is exactly the placeholder (frame 0) or numbered frame `frame` in
    // `format`; the failure names the first differing byte.
    ::testing::AssertionResult Identify(SampleFormat format, std::span<const std::uint8_t> bytes,
                                        std::uint32_t& frame);

  private:
    std::span<const std::uint8_t> Expected(SampleFormat format, std::uint32_t frame);

    std::vector<std::uint8_t> placeholderBgra_;
    std::vector<std::uint8_t> placeholderNv12_;
    // The last numbered frame asked for, in both forms: samples repeat a frame many times.
    std::uint32_t cachedFrame_ = 0;
    std::vector<std::uint8_t> frameBgra_;
    std::vector<std::uint8_t> frameNv12_;
};

}  // namespace velmora::kest::camera::testing
