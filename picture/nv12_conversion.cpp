// Argument validation and the two passes of the BGRA to NV12 conversion.
#include "picture/nv12_conversion.h"

#include <cstring>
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
                     std::uint8_t* destination, std::uint64_t destinationStride,
                     std::uint8_t* chromaRow) {
    for (std::uint32_t r = 0; r < height; r += 2) {
        pair(source, source + sourceStride, destination, destination + destinationStride, chromaRow,
             width);
        source += 2 * sourceStride;
        destination += 2 * destinationStride;
        chromaRow += destinationStride;
    }
}

// The conversion by the row functions alone, into a range the caller has checked; the
// chroma rows start at `chroma`.
void ConvertRows(const Nv12RowFunctions& rows, const std::uint8_t* source,
                 std::uint64_t sourceStride, std::uint32_t width, std::uint32_t height,
                 std::uint8_t* destination, std::uint64_t destinationStride, std::uint8_t* chroma) {
    if (rows.pair != nullptr) {
        ConvertRowPairs(rows.pair, source, sourceStride, width, height, destination,
                        destinationStride, chroma);
        return;
    }
    const std::uint8_t* sourceRow = source;
    std::uint8_t* lumaRow = destination;
    for (std::uint32_t r = 0; r < height; ++r) {
        rows.luma(sourceRow, lumaRow, width);
        sourceRow += sourceStride;
        lumaRow += destinationStride;
    }
    const std::uint8_t* upperRow = source;
    std::uint8_t* chromaRow = chroma;
    for (std::uint32_t r = 0; r < height; r += 2) {
        rows.chroma(upperRow, upperRow + sourceStride, chromaRow, width);
        upperRow += 2 * sourceStride;
        chromaRow += destinationStride;
    }
}

// A pass of a set without a pass function: the copy first, the conversion of the copy, then
// the second picture copied from the first.
void PlainPass(const Nv12RowFunctions& rows, const Nv12Pass& pass) {
    const std::uint8_t* from = pass.source;
    if (pass.sourceCopy != nullptr) {
        for (std::uint64_t r = 0; r < pass.height; ++r) {
            std::memcpy(pass.sourceCopy + r * pass.sourceStride,
                        pass.source + r * pass.sourceStride,
                        std::uint64_t{pass.width} * kBytesPerPixel);
        }
        from = pass.sourceCopy;
    }
    ConvertRows(rows, from, pass.sourceStride, pass.width, pass.height, pass.destination,
                pass.destinationStride, pass.destination + pass.chromaOffset);
    if (pass.second != nullptr) {
        const auto copyRows = [&pass](std::uint64_t offset, std::uint64_t count) {
            for (std::uint64_t r = 0; r < count; ++r) {
                const std::uint64_t at = offset + r * pass.destinationStride;
                std::memcpy(pass.second + at, pass.destination + at, pass.width);
            }
        };
        copyRows(0, pass.height);
        copyRows(pass.chromaOffset, (std::uint64_t{pass.height} + 1) / 2);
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
    ConvertRows(rows, source.data(), sourceStride, width, height, destination.data(),
                destinationStride, destination.data() + std::uint64_t{height} * destinationStride);
    return true;
}

bool ConvertBgraToNv12PassWith(const Nv12RowFunctions& rows, std::span<const std::uint8_t> source,
                               std::uint64_t sourceStride, std::uint32_t width,
                               std::uint32_t height, const Nv12PassTargets& targets) {
    if (!ArgumentsAccepted(source.size(), sourceStride, width, height, targets.destination.size(),
                           targets.destinationStride)) {
        return false;
    }
    if (!targets.second.empty() &&
        ProductExceeds(targets.destinationStride, Nv12RowCount(height), targets.second.size())) {
        return false;
    }
    if (!targets.sourceCopy.empty() &&
        ProductExceeds(sourceStride, height, targets.sourceCopy.size())) {
        return false;
    }
    const Nv12Pass pass{source.data(),
                        sourceStride,
                        width,
                        height,
                        targets.destination.data(),
                        targets.second.empty() ? nullptr : targets.second.data(),
                        targets.destinationStride,
                        targets.sourceCopy.empty() ? nullptr : targets.sourceCopy.data(),
                        std::uint64_t{height} * targets.destinationStride};
    RunNv12Pass(rows, pass);
    return true;
}

void RunNv12Pass(const Nv12RowFunctions& rows, const Nv12Pass& pass) {
    if (rows.pass != nullptr) {
        rows.pass(pass);
    } else {
        PlainPass(rows, pass);
    }
}

bool ConvertBgraToNv12(std::span<const std::uint8_t> source, std::uint64_t sourceStride,
                       std::uint32_t width, std::uint32_t height,
                       std::span<std::uint8_t> destination, std::uint64_t destinationStride) {
    return ConvertBgraToNv12With(SelectedNv12Rows(), source, sourceStride, width, height,
                                 destination, destinationStride);
}

bool ConvertBgraToNv12Pass(std::span<const std::uint8_t> source, std::uint64_t sourceStride,
                           std::uint32_t width, std::uint32_t height,
                           const Nv12PassTargets& targets) {
    return ConvertBgraToNv12PassWith(SelectedNv12Rows(), source, sourceStride, width, height,
                                     targets);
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
