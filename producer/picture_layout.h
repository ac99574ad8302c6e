// What each pixel format of kest_producer_publish_picture asks of a picture: its planes,
// the bytes of one row of each, and which sizes its chroma layout allows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "producer/kest_producer.h"

namespace velmora::kest::camera {

struct PictureLayout {
    int planeCount = 0;  // 0 for a format that is none of the SDK's
    std::size_t rowBytes[3] = {};
    bool evenWidth = false;
    bool evenHeight = false;
    bool yuv = false;
};

// The layout of a picture of `width` pixels a row in `format`.
PictureLayout LayoutOf(std::int32_t format, std::uint32_t width);

// KEST_PRODUCER_OK for a picture that kest_producer_publish_picture can publish, else the
// first refusal in the order format, colour encoding, size, planes, strides.
KestProducerResult CheckPicture(const KestProducerPicture& picture);

}  // namespace velmora::kest::camera
