// Argument validation and the row loops of the BGRA to YUY2 conversion.
#include "picture/yuy2_conversion.h"

#include <cstring>

namespace velmora::kest::camera {
namespace {

// Checks the caller's spans and strides, then walks a picture row by row through a row function
// taken from a set. The plain conversions go from the argument check straight to the row loop. The
// pass conversions also check the optional second picture and source copy, pack everything into
// raw pointers, and hand that to the set's own pass function or to the plain fallback. Sizes are
// checked only at the span-taking entry points; the loops below them rely on it.
constexpr std::uint64_t kBytesPerPixel = 4;

// a * b > limit, decided without forming a product that could wrap.
bool ProductExceeds(std::uint64_t a, std::uint64_t b, std::uint64_t limit) {
    // Integer division rounds down, so the test is exact: with limit 100 and b 30 the quotient is
    // 3, so a = 3 (90) fits and a = 4 (120) exceeds. A zero b is handled first because it would
    // divide by zero, and its product exceeds nothing.
    return b != 0 && a > limit / b;
}

// The last row must span its full stride too: a 2 by 2 picture at source stride 16 needs 32 source
// bytes, although its last pixel ends at byte 24.
bool Accepted(std::span<const std::uint8_t> source, std::uint64_t sourceStride, std::uint32_t width,
              std::uint32_t height, std::span<std::uint8_t> destination,
              std::uint64_t destinationStride) {
    if (width == 0 || height == 0 || width % 2 != 0)
        return false;
    // Widened before multiplying: a width of 2147483648 times 2 would wrap to 0 in 32 bits and let
    // any stride through.
    if (sourceStride < std::uint64_t{width} * kBytesPerPixel ||
        destinationStride < std::uint64_t{width} * 2)
        return false;
    return !ProductExceeds(sourceStride, height, source.size()) &&
           !ProductExceeds(destinationStride, height, destination.size());
}

void ConvertRows(BgraToYuy2RowFunction row, const std::uint8_t* source, std::uint64_t sourceStride,
                 std::uint32_t width, std::uint32_t height, std::uint8_t* destination,
                 std::uint64_t destinationStride) {
    for (std::uint32_t r = 0; r < height; ++r)
        row(source + r * sourceStride, destination + r * destinationStride, width);
}

// A pass of a set without a pass function: the copy first, the conversion of the copy, then
// the second picture copied from the first.
void PlainPass(const Yuy2RowFunctions& rows, const Yuy2Pass& pass) {
    const std::uint8_t* from = pass.source;
    if (pass.sourceCopy != nullptr) {
        for (std::uint64_t r = 0; r < pass.height; ++r) {
            // Only the pixels are copied, so the padding between the copy's rows keeps its
            // contents.
            std::memcpy(pass.sourceCopy + r * pass.sourceStride,
                        pass.source + r * pass.sourceStride, pass.width * kBytesPerPixel);
        }
        // Converting from the copy keeps picture and copy in agreement even if the source changes
        // after the memcpy. The copy has the source's stride, so the call below needs no other
        // change.
        from = pass.sourceCopy;
    }
    ConvertRows(rows.row, from, pass.sourceStride, pass.width, pass.height, pass.destination,
                pass.destinationStride);
    // Taken from the finished picture rather than converted again, which would read the source a
    // second time and could give different bytes.
    if (pass.second != nullptr) {
        for (std::uint64_t r = 0; r < pass.height; ++r) {
            std::memcpy(pass.second + r * pass.secondStride,
                        pass.destination + r * pass.destinationStride,
                        std::uint64_t{pass.width} * 2);
        }
    }
}

}  // namespace

bool ConvertBgraToYuy2With(const Yuy2RowFunctions& rows, std::span<const std::uint8_t> source,
                           std::uint64_t sourceStride, std::uint32_t width, std::uint32_t height,
                           std::span<std::uint8_t> destination, std::uint64_t destinationStride) {
    if (!Accepted(source, sourceStride, width, height, destination, destinationStride))
        return false;
    ConvertRows(rows.row, source.data(), sourceStride, width, height, destination.data(),
                destinationStride);
    return true;
}

bool ConvertBgraToYuy2Reference(std::span<const std::uint8_t> source, std::uint64_t sourceStride,
                                std::uint32_t width, std::uint32_t height,
                                std::span<std::uint8_t> destination,
                                std::uint64_t destinationStride) {
    return ConvertBgraToYuy2With(kReferenceYuy2Rows, source, sourceStride, width, height,
                                 destination, destinationStride);
}

bool ConvertBgraToYuy2(std::span<const std::uint8_t> source, std::uint64_t sourceStride,
                       std::uint32_t width, std::uint32_t height,
                       std::span<std::uint8_t> destination, std::uint64_t destinationStride) {
    return ConvertBgraToYuy2With(SelectedYuy2Rows(), source, sourceStride, width, height,
                                 destination, destinationStride);
}

bool ConvertBgraToYuy2PassWith(const Yuy2RowFunctions& rows, std::span<const std::uint8_t> source,
                               std::uint64_t sourceStride, std::uint32_t width,
                               std::uint32_t height, const Yuy2PassTargets& targets) {
    if (!Accepted(source, sourceStride, width, height, targets.destination,
                  targets.destinationStride))
        return false;
    // The second stride matters only when a second picture is given; with an empty span any value
    // passes.
    if (!targets.second.empty() &&
        (targets.secondStride < std::uint64_t{width} * 2 ||
         ProductExceeds(targets.secondStride, height, targets.second.size())))
        return false;
    // No stride check is needed here, since the copy uses the source stride already accepted
    // above.
    if (!targets.sourceCopy.empty() &&
        ProductExceeds(sourceStride, height, targets.sourceCopy.size()))
        return false;
    // Empty spans become null explicitly, because the pass code decides by null pointer whether to
    // write a target, and an empty span may still hold a non-null pointer.
    const Yuy2Pass pass{source.data(),
                        sourceStride,
                        width,
                        height,
                        targets.destination.data(),
                        targets.destinationStride,
                        targets.second.empty() ? nullptr : targets.second.data(),
                        targets.secondStride,
                        targets.sourceCopy.empty() ? nullptr : targets.sourceCopy.data()};
    RunYuy2Pass(rows, pass);
    return true;
}

// Checks nothing itself, so a direct caller must pass strides and buffers that already hold every
// row.
void RunYuy2Pass(const Yuy2RowFunctions& rows, const Yuy2Pass& pass) {
    if (rows.pass != nullptr) {
        rows.pass(pass);
    } else {
        PlainPass(rows, pass);
    }
}

bool ConvertBgraToYuy2Pass(std::span<const std::uint8_t> source, std::uint64_t sourceStride,
                           std::uint32_t width, std::uint32_t height,
                           const Yuy2PassTargets& targets) {
    return ConvertBgraToYuy2PassWith(SelectedYuy2Rows(), source, sourceStride, width, height,
                                     targets);
}

}  // namespace velmora::kest::camera
