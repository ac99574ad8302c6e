/*
 * Works out how a picture's bytes lie in memory and copies them between buffers of different
 * strides. RowsOf describes the source, DestinationStride settles the target's row step from that
 * description, and CopyRows checks both sizes before it touches a byte.
 */
#include "tools/kest_pipewire/frame_copy.h"

#include <cstring>

namespace velmora::kest::camera::pipewire {

PictureRows RowsOf(spa_video_format format, std::uint32_t width, std::uint32_t height,
                   std::int32_t stride) {
    const bool nv12 = format == SPA_VIDEO_FORMAT_NV12;
    PictureRows rows;
    // For 1920x1080, NV12 gives 1620 rows of 1920 bytes, YUY2 1080 rows of 3840, and other formats
    // 1080 rows of 7680. A zero stride means packed rows.
    rows.rowBytes = std::size_t{width} * (nv12 ? 1 : format == SPA_VIDEO_FORMAT_YUY2 ? 2 : 4);
    rows.rows = nv12 ? std::size_t{height} + height / 2 : height;
    rows.sourceStride = stride != 0 ? stride : static_cast<std::int64_t>(rows.rowBytes);
    return rows;
}

std::size_t DestinationStride(const PictureRows& rows, std::int64_t chunkStride) {
    if (chunkStride > 0 && static_cast<std::uint64_t>(chunkStride) >= rows.rowBytes)
        return static_cast<std::size_t>(chunkStride);
    return rows.rowBytes;
}

bool CopyRows(const PictureRows& rows, std::span<const std::uint8_t> source,
              std::span<std::uint8_t> destination, std::size_t destinationStride,
              std::size_t& written) {
    written = 0;
    if (rows.rows == 0 || rows.rowBytes == 0 || destinationStride < rows.rowBytes)
        return false;
    const std::uint64_t sourceStep = rows.sourceStride < 0
                                         ? static_cast<std::uint64_t>(-rows.sourceStride)
                                         : static_cast<std::uint64_t>(rows.sourceStride);
    if (sourceStep < rows.rowBytes)
        return false;
    // The last row needs only its own bytes, not a whole stride.
    const std::uint64_t sourceNeeded = sourceStep * (rows.rows - 1) + rows.rowBytes;
    const std::uint64_t destinationNeeded =
        std::uint64_t{destinationStride} * (rows.rows - 1) + rows.rowBytes;
    if (source.size() < sourceNeeded || destination.size() < destinationNeeded)
        return false;
    // Equal strides allow one copy, padding included. A negative source stride never matches, so
    // bottom-up pictures take the loop, where row 0 of three reads source row 2.
    if (rows.sourceStride == static_cast<std::int64_t>(destinationStride)) {
        std::memcpy(destination.data(), source.data(), destinationNeeded);
    } else {
        for (std::size_t row = 0; row < rows.rows; ++row) {
            const std::size_t from = rows.sourceStride < 0 ? rows.rows - 1 - row : row;
            std::memcpy(destination.data() + row * destinationStride,
                        source.data() + from * sourceStep, rows.rowBytes);
        }
    }
    // Counts whole strides, cut to the buffer: six rows at stride 8 give 48, or 44 in a 44-byte
    // buffer.
    written = std::size_t{destinationStride} * rows.rows;
    if (written > destination.size())
        written = destination.size();
    return true;
}

}  // namespace velmora::kest::camera::pipewire
