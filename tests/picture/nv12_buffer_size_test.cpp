// The size of an NV12 picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "picture/nv12_conversion.h"

namespace velmora::kest::camera {
namespace {

constexpr std::uint32_t kMaxHeight = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMaxSize = std::numeric_limits<std::uint64_t>::max();

TEST(Nv12BufferSize, FullHdPictureWithTightStride) {
    EXPECT_EQ(Nv12BufferSize(1920, 1080, 1920), 3110400u);
}

TEST(Nv12BufferSize, OddHeightRoundsChromaRowsUpAndWidthTakesNoPart) {
    for (std::uint32_t width : {0u, 1u, 2u, 1920u, std::numeric_limits<std::uint32_t>::max()}) {
        EXPECT_EQ(Nv12BufferSize(width, 3, 4), 20u) << "width " << width;
    }
}

TEST(Nv12BufferSize, LargestHeightDoesNotWrapTheRowCount) {
    // 4294967295 luma rows and 2147483648 chroma rows, times 2^31.
    EXPECT_EQ(Nv12BufferSize(2, kMaxHeight, std::uint64_t{1} << 31), 13835058053134680064u);
}

TEST(Nv12BufferSize, SizeBeyond64BitsSaturatesInsteadOfWrapping) {
    // Three rows of this stride come to 2^64 + 2, which would wrap to 2.
    const std::uint64_t wrappingStride = 6148914691236517206u;
    EXPECT_EQ(Nv12BufferSize(2, 2, wrappingStride), kMaxSize);
    EXPECT_EQ(Nv12BufferSize(2, kMaxHeight, kMaxSize), kMaxSize);
    EXPECT_EQ(Nv12BufferSize(2, 2, kMaxSize / 3), kMaxSize / 3 * 3);
}

}  // namespace
}  // namespace velmora::kest::camera
