// Turns a picture of any accepted size and format into the channel's 1920x1080 BGRA frame:
// scaled to its placement and converted by libyuv, the bars painted opaque black. The
// frame is written in one pass; only what scaling itself needs goes through working memory.
#pragma once

#include <cstdint>
#include <span>

#include "platform/byte_buffer.h"
#include "producer/kest_producer.h"
#include "producer/picture_placement.h"

namespace velmora::kest::camera {

class PictureScaler {
  public:
    // Gets the working memory `picture` needs (a picture CheckPicture accepted), before any
    // byte of the frame is touched. False when it cannot be had.
    bool Prepare(const KestProducerPicture& picture);
    // Writes every byte of `frame` (kFrameBytes, rows of kFrameStride); after Prepare.
    void Render(const KestProducerPicture& picture, std::span<std::uint8_t> frame);

  private:
    // Source-sized conversion before scaling (packed YUV to planes, NV12's chroma split, packed
    // RGB split into planes where it is shrunk by boxes).
    ByteBuffer converted_;
    // Scaled planes between the scaler and the conversion into the frame (a band of rows
    // where each row's sources are its own), or the packed RGB filter's rows and taps.
    ByteBuffer scaled_;
    // A row of sums where shrinking averages boxes, or a plane enlargement's widened rows and
    // taps.
    ByteBuffer sums_;
};

}  // namespace velmora::kest::camera
