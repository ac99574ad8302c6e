#include "producer/plane_bilinear_up.h"

#include <algorithm>
#include <utility>

#include "producer/interpolate_row.h"
#include "producer/plane_column_filter.h"

namespace velmora::kest::camera {
namespace {

constexpr int kLoadBytes = 16;

// libyuv's enlarging slope: the first output pixel on the first source pixel, the last just
// short of the last one, in 16.16 fixed point.
int Slope(int in, int out) {
    return static_cast<int>(((std::int64_t{in} << 16) - 0x00010001) / (out - 1));
}

int GroupsOf(int outWidth) {
    return (outWidth + kPlaneColumnGroup - 1) / kPlaneColumnGroup;
}

std::size_t RowBytes(int outWidth) {
    // Whole groups, 16-byte multiples.
    return (std::size_t(GroupsOf(outWidth)) * kPlaneColumnGroup + 15) & ~std::size_t{15};
}

// Output byte x weighs source bytes x * dx >> 16 and the next by the 7 bits below, as
// libyuv's SIMD rows do; the bytes past outWidth that finish the last group repeat its last.
void PlaceTaps(int width, int outWidth, int dx, std::int32_t* load, PlaneColumnGroup* groups) {
    for (int g = 0; g < GroupsOf(outWidth); ++g) {
        const int first = g * kPlaneColumnGroup;
        // Eight outputs a step of less than a pixel apart read at most 9 source bytes: one load
        // holds them, pulled back at the row's end so that it never reads past the row.
        const int from = static_cast<int>((std::int64_t{first} * dx) >> 16);
        load[g] = std::min(from, width - kLoadBytes);
        for (int k = 0; k < kPlaneColumnGroup; ++k) {
            const std::int64_t x = std::int64_t{std::min(first + k, outWidth - 1)} * dx;
            const int left = static_cast<int>(x >> 16) - load[g];
            const int fraction = static_cast<int>(x >> 9) & 127;
            PlaneColumnGroup& group = groups[g];
            group.pairing[2 * k] = static_cast<std::uint8_t>(left);
            group.pairing[2 * k + 1] = static_cast<std::uint8_t>(fraction == 0 ? left : left + 1);
            group.weights[2 * k] = static_cast<std::int8_t>(fraction == 0 ? 64 : 128 - fraction);
            group.weights[2 * k + 1] = static_cast<std::int8_t>(fraction == 0 ? 64 : fraction);
        }
    }
}

}  // namespace

bool EnlargesPlaneBilinear(int width, int height, int outWidth, int outHeight) {
    const bool doubled = (outWidth + 1) / 2 == width && (outHeight + 1) / 2 == height;
    return outWidth > width && outHeight > height && width >= kLoadBytes && width < 32768 &&
           height >= 2 && !doubled;
}

std::size_t PlaneBilinearUpBytes(int outWidth) {
    // The groups' taps, two widened rows, then each group's load.
    const std::size_t groups = std::size_t(GroupsOf(outWidth));
    return groups * sizeof(PlaneColumnGroup) + 2 * RowBytes(outWidth) +
           groups * sizeof(std::int32_t);
}

void EnlargePlaneBilinear(const std::uint8_t* in, int inStride, int width, int height,
                          std::uint8_t* out, int outStride, int outWidth, int outHeight,
                          std::uint8_t* scratch) {
    const int groupCount = GroupsOf(outWidth);
    auto* groups = reinterpret_cast<PlaneColumnGroup*>(scratch);
    std::uint8_t* rows[2] = {scratch + std::size_t(groupCount) * sizeof(PlaneColumnGroup), nullptr};
    rows[1] = rows[0] + RowBytes(outWidth);
    auto* load = reinterpret_cast<std::int32_t*>(rows[1] + RowBytes(outWidth));
    PlaceTaps(width, outWidth, Slope(width, outWidth), load, groups);
    const PlaneColumnTaps taps{load, groups, groupCount};
    const PlaneColumnFilterFunction filter = SelectedPlaneColumnFilter();
    const InterpolateRowFunction blend = SelectedInterpolateRow();

    const int dy = Slope(height, outHeight);
    const std::int64_t lastY = std::int64_t{height - 1} << 16;
    // The source rows widened into rows[0] and rows[1]; -1: none yet.
    int held[2] = {-1, -1};
    auto widen = [&](int row, std::uint8_t* into) {
        filter(in + std::ptrdiff_t(row) * inStride, taps, into);
    };
    for (int y = 0; y < outHeight; ++y) {
        const std::int64_t position = std::min(std::int64_t{y} * dy, lastY);
        const int top = static_cast<int>(position >> 16);
        const int fraction = static_cast<int>(position >> 8) & 255;
        const int bottom = std::min(top + 1, height - 1);
        if (held[0] != top) {
            if (held[1] == top) {
                std::swap(rows[0], rows[1]);
                std::swap(held[0], held[1]);
            } else {
                widen(top, rows[0]);
                held[0] = top;
            }
        }
        if (held[1] != bottom) {
            widen(bottom, rows[1]);
            held[1] = bottom;
        }
        blend(out + std::ptrdiff_t(y) * outStride, rows[0], rows[1] - rows[0], outWidth, fraction);
    }
}

}  // namespace velmora::kest::camera
