// A camera sample's rows copied into a PipeWire buffer's memory at that buffer's stride.
#pragma once

#include <spa/param/video/raw.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora::kest::camera::pipewire {

// Rows of `rowBytes` each. A negative source stride means the rows are stored bottom-up
// (Media Foundation's RGB32 default); the copy is always top-down.
struct PictureRows {
    std::size_t rowBytes = 0;
    std::size_t rows = 0;
    std::int64_t sourceStride = 0;
};

// The rows of a picture of `format` (NV12, YUY2 or BGRx): NV12's chroma rows follow its luma
// rows at the same stride, so every format is one run of rows.
PictureRows RowsOf(spa_video_format format, std::uint32_t width, std::uint32_t height,
                   std::int32_t stride);

// The destination stride: `chunkStride` when it holds a row, else the row's own size.
std::size_t DestinationStride(const PictureRows& rows, std::int64_t chunkStride);

// Copies every row; false, with nothing written, when the source holds fewer bytes than the
// rows or the destination cannot hold them at `destinationStride`. `written` is the chunk's
// size.
bool CopyRows(const PictureRows& rows, std::span<const std::uint8_t> source,
              std::span<std::uint8_t> destination, std::size_t destinationStride,
              std::size_t& written);

}  // namespace velmora::kest::camera::pipewire
