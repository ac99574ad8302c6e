// Argument validation and the two passes of the BGRA to NV12 conversion.
#include "picture/nv12_conversion.h"

#include <limits>

#include "picture/nv12_rows.h"

namespace velmora::kest::camera {

namespace {

constexpr std::uint64_t kBytesPerPixel = 4;

// Rows of an NV12 picture: luma rows, then half as many chroma rows (rounded up).
std::uint64_t Nv12RowCount(std::uint32_t height) {
    const std::uint64_t lumaRows = height;
    return lumaRows + (lumaRows + 1) / 2;
}

// a * b > limit, decided without forming a product that could wrap.
bool ProductExceeds(std::uint64_t a, std::uint64_t b, std::uint64_t limit) {
    return b != 0 && a > limit / b;
}

bool ArgumentsAccepted(std::uint64_t sourceLength, std::uint64_t sourceStride, std::uint32_t width,
                       std::uint32_t height, std::uint64_t destinationLength,
                       std::uint64_t destinationStride) {
    if (width == 0 || height == 0 || width % 2 != 0 || height % 2 != 0) {
        return false;
    }
    if (sourceStride < width * kBytesPerPixel) {
        return false;
    }
    if (ProductExceeds(sourceStride, height, sourceLength)) {
        return false;
    }
    if (destinationStride < width) {
        return false;
    }
    return !ProductExceeds(destinationStride, Nv12RowCount(height), destinationLength);
}

// One pass: each source row pair is read once for its two luma rows and its chroma row.
// The result is that of the two passes; only the order of the writes differs.
void ConvertRowPairs(BgraToNv12RowPairFunction pair, const std::uint8_t* source,
                     std::uint64_t sourceStride, std::uint32_t width, std::uint32_t height,
                     std::uint8_t* destination, std::uint64_t destinationStride) {
    std::uint8_t* chromaRow = destination + std::uint64_t{height} * destinationStride;
    for (std::uint32_t r = 0; r < height; r += 2) {
        pair(source, source + sourceStride, destination, destination + destinationStride, chromaRow,
             width);
        source += 2 * sourceStride;
        destination += 2 * destinationStride;
        chromaRow += destinationStride;
    }
}

}  // namespace

bool ConvertBgraToNv12With(const Nv12RowFunctions& rows, std::span<const std::uint8_t> source,
                           std::uint64_t sourceStride, std::uint32_t width, std::uint32_t height,
                           std::span<std::uint8_t> destination, std::uint64_t destinationStride) {
    if (!ArgumentsAccepted(source.size(), sourceStride, width, height, destination.size(),
                           destinationStride)) {
        return false;
    }
    // Validation bounds every offset below by the lengths of the two ranges.
    if (rows.pair != nullptr) {
        ConvertRowPairs(rows.pair, source.data(), sourceStride, width, height, destination.data(),
                        destinationStride);
        return true;
    }
    const std::uint8_t* sourceRow = source.data();
    std::uint8_t* lumaRow = destination.data();
    for (std::uint32_t r = 0; r < height; ++r) {
        rows.luma(sourceRow, lumaRow, width);
        sourceRow += sourceStride;
        lumaRow += destinationStride;
    }
    const std::uint8_t* upperRow = source.data();
    std::uint8_t* chromaRow = destination.data() + std::uint64_t{height} * destinationStride;
    for (std::uint32_t r = 0; r < height; r += 2) {
        rows.chroma(upperRow, upperRow + sourceStride, chromaRow, width);
        upperRow += 2 * sourceStride;
        chromaRow += destinationStride;
    }
    return true;
}

bool ConvertBgraToNv12(std::span<const std::uint8_t> source, std::uint64_t sourceStride,
                       std::uint32_t width, std::uint32_t height,
                       std::span<std::uint8_t> destination, std::uint64_t destinationStride) {
    return ConvertBgraToNv12With(SelectedNv12Rows(), source, sourceStride, width, height,
                                 destination, destinationStride);
}

std::uint64_t Nv12BufferSize(std::uint32_t /*width*/, std::uint32_t height, std::uint64_t stride) {
    const std::uint64_t rows = Nv12RowCount(height);
    // A size that does not fit must not wrap to a small one that a caller would allocate.
    if (ProductExceeds(stride, rows, std::numeric_limits<std::uint64_t>::max())) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return stride * rows;
}

}  // namespace velmora::kest::camera
