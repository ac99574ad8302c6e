#include "producer/flat_plane_scale.h"

#include <algorithm>

#include <libyuv/scale.h>

#include "producer/box_row_down2.h"
#include "producer/box_row_down3.h"
#include "producer/plane_bilinear_up.h"

namespace velmora::kest::camera {
namespace {

// A sum of `count` bytes divided by `count`, rounded to the nearest, by a multiplication: a
// division for every pixel would cost more than all the adding. With m = ceil(2^40 / count),
// floor(n * m / 2^40) is floor(n / count) for every n below 2^40 / (m * count - 2^40), which
// holds for the n of 8-bit sums (at most 256 * count) while count is below 2^16.
class Divider {
  public:
    explicit Divider(std::uint32_t count)
        : count_(count), multiplier_(((std::uint64_t{1} << kShift) + count - 1) / count) {}
    std::uint32_t Rounded(std::uint32_t total) const {
        const std::uint64_t n = std::uint64_t{total} + count_ / 2;
        if (count_ >= (1u << 16))
            return static_cast<std::uint32_t>(n / count_);
        return static_cast<std::uint32_t>((n * multiplier_) >> kShift);
    }

  private:
    static constexpr int kShift = 40;
    std::uint32_t count_;
    std::uint64_t multiplier_;
};

// Source columns or rows [Start(i), Start(i + 1)) make output column or row i.
int BoxStart(int index, int in, int out) {
    return static_cast<int>(std::int64_t{index} * in / out);
}

void ShrinkByBoxes(const std::uint8_t* in, int inStride, int width, int height, std::uint8_t* out,
                   int outStride, int outWidth, int outHeight, int firstRow, int rows,
                   std::uint32_t* sums) {
    if (width == 3 * outWidth && height == 3 * outHeight) {
        // Boxes of 3x3 all alike, summed and rounded the same way by a row function.
        const BoxRowDown3Function boxRow = SelectedBoxRowDown3();
        for (int y = firstRow; y < firstRow + rows; ++y)
            boxRow(in + std::ptrdiff_t(3) * y * inStride, inStride,
                   out + std::ptrdiff_t(y - firstRow) * outStride, outWidth);
        return;
    }
    // Each output column's first source column, then one past the last column.
    std::uint32_t* columns = sums + width;
    for (int x = 0; x <= outWidth; ++x)
        columns[x] = static_cast<std::uint32_t>(BoxStart(x, width, outWidth));
    const std::uint32_t narrowest = static_cast<std::uint32_t>(width / outWidth);
    for (int y = firstRow; y < firstRow + rows; ++y) {
        const int top = BoxStart(y, height, outHeight);
        const int bottom = BoxStart(y + 1, height, outHeight);
        const std::uint8_t* line = in + std::ptrdiff_t(top) * inStride;
        for (int x = 0; x < width; ++x)
            sums[x] = line[x];
        for (int row = top + 1; row < bottom; ++row) {
            line = in + std::ptrdiff_t(row) * inStride;
            for (int x = 0; x < width; ++x)
                sums[x] += line[x];
        }
        std::uint8_t* outLine = out + std::ptrdiff_t(y - firstRow) * outStride;
        const std::uint32_t height = static_cast<std::uint32_t>(bottom - top);
        // Box widths are the floor or the ceiling of the ratio: one divider for each.
        const Divider dividers[2] = {Divider(narrowest * height),
                                     Divider((narrowest + 1) * height)};
        for (int x = 0; x < outWidth; ++x) {
            std::uint32_t total = 0;
            for (std::uint32_t column = columns[x]; column < columns[x + 1]; ++column)
                total += sums[column];
            const std::uint32_t boxWidth = columns[x + 1] - columns[x];
            outLine[x] = static_cast<std::uint8_t>(dividers[boxWidth - narrowest].Rounded(total));
        }
    }
}

// Whole quarters and halves in both directions, which libyuv boxes row by row.
int WholeRatio(int width, int height, int outWidth, int outHeight) {
    for (int ratio : {2, 4})
        if (width == ratio * outWidth && height == ratio * outHeight)
            return ratio;
    return 0;
}

}  // namespace

bool ShrinksByBoxes(int width, int height, int outWidth, int outHeight) {
    return outWidth * 2 < width && outHeight * 2 < height;
}

std::size_t BoxSumsBytes(int width) {
    // The sums of a row, and the bounds of every box across it (at most width / 2 + 1).
    return (std::size_t(width) + std::size_t(width) / 2 + 1) * sizeof(std::uint32_t);
}

std::size_t FlatPlaneScratchBytes(int width, int height, int outWidth, int outHeight) {
    if (ShrinksByBoxes(width, height, outWidth, outHeight))
        return BoxSumsBytes(width);
    if (EnlargesPlaneBilinear(width, height, outWidth, outHeight))
        return PlaneBilinearUpBytes(outWidth);
    return 0;
}

void ScaleFlatPlane(const std::uint8_t* in, int inStride, int width, int height, std::uint8_t* out,
                    int outStride, int outWidth, int outHeight, std::uint32_t* scratch) {
    // Boxes of 4x4 libyuv sums and rounds exactly, and fast.
    const bool quarter = width == 4 * outWidth && height == 4 * outHeight;
    if (ShrinksByBoxes(width, height, outWidth, outHeight) && !quarter) {
        ShrinkByBoxes(in, inStride, width, height, out, outStride, outWidth, outHeight, 0,
                      outHeight, scratch);
        return;
    }
    const BoxRowDown2Function halving = FasterBoxRowDown2();
    if (halving != nullptr && width == 2 * outWidth && height == 2 * outHeight) {
        // libyuv's halving boxes (its bilinear filter at exactly half); a wider row is faster.
        for (int y = 0; y < outHeight; ++y)
            halving(in + std::ptrdiff_t(2) * y * inStride, inStride,
                    out + std::ptrdiff_t(y) * outStride, outWidth);
        return;
    }
    if (EnlargesPlaneBilinear(width, height, outWidth, outHeight)) {
        // libyuv's bytes, its widening by taps worked out once instead of for every row.
        EnlargePlaneBilinear(in, inStride, width, height, out, outStride, outWidth, outHeight,
                             reinterpret_cast<std::uint8_t*>(scratch));
        return;
    }
    libyuv::ScalePlane(in, inStride, width, height, out, outStride, outWidth, outHeight,
                       quarter ? libyuv::kFilterBox : libyuv::kFilterBilinear);
}

bool ScalesInBands(int width, int height, int outWidth, int outHeight) {
    return ShrinksByBoxes(width, height, outWidth, outHeight) ||
           WholeRatio(width, height, outWidth, outHeight) != 0;
}

void ScaleFlatPlaneBand(const std::uint8_t* in, int inStride, int width, int height,
                        std::uint8_t* out, int outStride, int outWidth, int outHeight, int firstRow,
                        int rows, std::uint32_t* sums) {
    const int ratio = WholeRatio(width, height, outWidth, outHeight);
    if (ratio == 0) {
        ShrinkByBoxes(in, inStride, width, height, out, outStride, outWidth, outHeight, firstRow,
                      rows, sums);
        return;
    }
    ScaleFlatPlane(in + std::ptrdiff_t(firstRow) * ratio * inStride, inStride, width, rows * ratio,
                   out, outStride, outWidth, rows, sums);
}

}  // namespace velmora::kest::camera
