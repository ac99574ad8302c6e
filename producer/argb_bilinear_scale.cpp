#include "producer/argb_bilinear_scale.h"

#include <utility>

#include "producer/interpolate_row.h"

namespace velmora::kest::camera {
namespace {

// Where output position `index` of `out` samples `in` with the centres of both aligned, in
// 16.16 fixed point from the first source pixel's centre; never before it.
std::int64_t SourcePosition(int index, int in, int out) {
    const std::int64_t position =
        ((2 * std::int64_t{index} + 1) * in << 16) / (2 * std::int64_t{out}) - (1 << 15);
    return position < 0 ? 0 : position;
}

}  // namespace

void PlaceArgbColumnTaps(int width, int outWidth, std::int32_t* left, std::uint8_t* weights) {
    for (int x = 0; x < outWidth; ++x) {
        const std::int64_t position = SourcePosition(x, width, outWidth);
        int pixel = static_cast<int>(position >> 16);
        int fraction = static_cast<int>(position >> 9) & 127;
        // The last source pixel is the right one of its pair, at full weight.
        if (pixel >= width - 1) {
            pixel = width - 2;
            fraction = 128;
        }
        left[x] = pixel;
        weights[2 * x] = static_cast<std::uint8_t>(128 - fraction);
        weights[2 * x + 1] = static_cast<std::uint8_t>(fraction);
    }
}

std::size_t ArgbBilinearBytes(int outWidth) {
    // Two filtered rows, then each column's left source pixel and its two weights.
    return std::size_t(outWidth) * (2 * 4 + sizeof(std::int32_t) + 2);
}

void ScaleArgbBilinear(const ColumnSource& in, int inStride, int height, std::uint8_t* out,
                       int outStride, int outWidth, int outHeight, std::uint8_t* scratch) {
    const int width = in.width;
    const std::size_t rowBytes = std::size_t(outWidth) * 4;
    std::uint8_t* rows[2] = {scratch, scratch + rowBytes};
    auto* left = reinterpret_cast<std::int32_t*>(scratch + 2 * rowBytes);
    auto* weights = reinterpret_cast<std::uint8_t*>(left + outWidth);
    PlaceArgbColumnTaps(width, outWidth, left, weights);
    PeriodicColumns period;
    const bool periodic = PlanPeriodicColumns(in, ArgbColumnTaps{left, weights}, outWidth, period);
    const ArgbColumnTaps taps{left, weights, periodic ? &period : nullptr};
    const ArgbColumnFilterFunction filter = SelectedArgbColumnFilter();
    const InterpolateRowFunction blend = SelectedInterpolateRow();

    // The source rows filtered into rows[0] and rows[1]; -1: none yet.
    int held[2] = {-1, -1};
    ColumnSource row = in;
    auto filterRow = [&](int index, std::uint8_t* into) {
        row.pixels = in.pixels + std::ptrdiff_t(index) * inStride;
        filter(row, taps, into, outWidth);
    };
    for (int y = 0; y < outHeight; ++y) {
        const std::int64_t position = SourcePosition(y, height, outHeight);
        int top = static_cast<int>(position >> 16);
        int fraction = static_cast<int>(position >> 8) & 255;
        if (top >= height - 1) {
            top = height - 1;
            fraction = 0;
        }
        const int bottom = fraction == 0 ? top : top + 1;
        if (held[0] != top) {
            if (held[1] == top) {
                std::swap(rows[0], rows[1]);
                std::swap(held[0], held[1]);
            } else {
                filterRow(top, rows[0]);
                held[0] = top;
            }
        }
        if (bottom != top && held[1] != bottom) {
            filterRow(bottom, rows[1]);
            held[1] = bottom;
        }
        blend(out + std::ptrdiff_t(y) * outStride, rows[0], rows[1] - rows[0],
              static_cast<int>(rowBytes), fraction);
    }
}

}  // namespace velmora::kest::camera
