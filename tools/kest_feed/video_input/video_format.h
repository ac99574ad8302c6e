// The pictures of a video input: their size, pixel format, YUV range and rate, and where the
// planes lie in the bytes of one frame, tightly packed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "producer/kest_producer.h"

namespace velmora::kest::camera {

struct VideoFormat {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    KestProducerPixelFormat pixelFormat = KEST_PRODUCER_FORMAT_I420;
    KestProducerYuvRange range = KEST_PRODUCER_RANGE_LIMITED;
    bool rangeGiven = false;  // said by the input itself
    // Frames a second as a fraction; 0 / 0 when the input does not say.
    std::uint32_t rateNumerator = 0;
    std::uint32_t rateDenominator = 0;
    // Bits of each sample: 8, or 9 to 16 in two bytes each, little-endian, as Y4M has them.
    std::uint32_t bitDepth = 8;
    // Bytes of one frame as the input has it; planes beyond those the format uses (a Y4M
    // alpha plane) included.
    std::size_t frameBytes = 0;

    bool operator==(const VideoFormat&) const = default;
};

// Bytes of the first plane of `format` with its planes packed one after the other without
// padding, or 0 for a size the SDK refuses (too small, too large, odd where the chroma
// layout needs it even).
std::size_t PackedFrameBytes(KestProducerPixelFormat format, std::uint32_t width,
                             std::uint32_t height);

// Bytes of one frame as Y4M packs it: halved chroma sides round up, so odd sides are taken
// where the chroma layout halves them (PictureOf leaves the odd column or row out); 0 for a
// size beyond the SDK's limits.
std::size_t Y4mFrameBytes(KestProducerPixelFormat format, std::uint32_t width,
                          std::uint32_t height);

// A picture over one frame's bytes (of `format.frameBytes`) for the SDK, with BT.709 unless
// `matrix` says otherwise.
KestProducerPicture PictureOf(const VideoFormat& format, std::span<const std::uint8_t> frame,
                              KestProducerYuvMatrix matrix);

// The matrix of YUV pictures that do not say theirs (Y4M has no field for it), as players
// take it: BT.709 for high definition (1280 wide or more, or taller than 576 lines), BT.601
// for the standard-definition sizes it was made for.
KestProducerYuvMatrix UnstatedMatrix(std::uint32_t width, std::uint32_t height);

// The names of the raw formats on kest-feed's command line: "bgra", "i420", ...; false for
// a name that is none of them.
bool ParsePixelFormatName(const std::string& name, KestProducerPixelFormat& format);
const char* PixelFormatNames();

}  // namespace velmora::kest::camera
