// Shrinking a BGRA picture and converting it in bands of rows: each band is shrunk into a
// small buffer and converted while that buffer is still in the cache, so that the picture
// is read once and the shrunk picture never goes to memory as a whole.
#pragma once

#include <cstdint>
#include <span>

#include "picture/picture_size.h"
#include "platform/byte_buffer.h"

namespace velmora::kest::camera {

enum class PictureFormat { Nv12, Yuy2, Bgra };

// Where one banded shrink writes: the picture of `size` in `format` into `destination` at
// `destinationStride` (NV12: luma rows, then the chroma rows, at that stride; YUY2 and BGRA:
// rows); when `second` is not empty, the same picture at `secondStride`; when `sourceCopy`
// is not empty, the source's height * stride bytes. Bytes between rows of the pictures are
// left alone. No two ranges may overlap.
struct ShrinkTargets {
    PictureSize size{};
    PictureFormat format = PictureFormat::Nv12;
    std::span<std::uint8_t> destination;
    std::uint64_t destinationStride = 0;
    std::span<std::uint8_t> second;
    std::uint64_t secondStride = 0;
    std::span<std::uint8_t> sourceCopy;
};

class BandShrinker {
  public:
    // The source shrunk byte for byte as one shrink of the whole picture would: at two
    // thirds by the camera's own rows (which read each source row once), at other ratios by
    // libyuv's box filter (which libyuv itself turns into a bilinear or point filter by the
    // ratio); then converted with the camera's own rows. With a copy, every band is copied
    // (at two thirds from the same reads that the shrink takes) and shrunk from what was
    // copied, so that the pictures are the conversion of exactly the bytes copied even
    // while another process rewrites the source. False, writing nothing, when a size is
    // empty or grows, a width is odd (or an NV12 height), a stride cannot hold its row, a
    // range is too short for its rows, or the band buffers cannot be had; they are sized on
    // first use and reused.
    bool ShrinkAndConvert(std::span<const std::uint8_t> source, std::uint64_t sourceStride,
                          PictureSize sourceSize, const ShrinkTargets& targets);

  private:
    ByteBuffer band_;
    ByteBuffer shrunk_;
};

}  // namespace velmora::kest::camera
