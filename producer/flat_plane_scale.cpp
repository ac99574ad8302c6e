#include "producer/flat_plane_scale.h"

#include <algorithm>

#include <libyuv/scale.h>

namespace velmora::kest::camera {
namespace {

// Source columns or rows [Start(i), Start(i + 1)) make output column or row i.
int BoxStart(int index, int in, int out) {
    return static_cast<int>(std::int64_t{index} * in / out);
}

void ShrinkByBoxes(const std::uint8_t* in, int inStride, int width, int height, std::uint8_t* out,
                   int outStride, int outWidth, int outHeight, std::uint32_t* sums) {
    for (int y = 0; y < outHeight; ++y) {
        const int top = BoxStart(y, height, outHeight);
        const int bottom = BoxStart(y + 1, height, outHeight);
        std::fill(sums, sums + width, 0u);
        for (int row = top; row < bottom; ++row) {
            const std::uint8_t* line = in + std::ptrdiff_t(row) * inStride;
            for (int x = 0; x < width; ++x)
                sums[x] += line[x];
        }
        std::uint8_t* outLine = out + std::ptrdiff_t(y) * outStride;
        for (int x = 0; x < outWidth; ++x) {
            const int left = BoxStart(x, width, outWidth);
            const int right = BoxStart(x + 1, width, outWidth);
            std::uint64_t total = 0;
            for (int column = left; column < right; ++column)
                total += sums[column];
            const std::uint64_t count = std::uint64_t(right - left) * std::uint64_t(bottom - top);
            outLine[x] = static_cast<std::uint8_t>((total + count / 2) / count);
        }
    }
}

}  // namespace

bool ShrinksByBoxes(int width, int height, int outWidth, int outHeight) {
    return outWidth * 2 < width && outHeight * 2 < height;
}

std::size_t BoxSumsBytes(int width) {
    return std::size_t(width) * sizeof(std::uint32_t);
}

void ScaleFlatPlane(const std::uint8_t* in, int inStride, int width, int height, std::uint8_t* out,
                    int outStride, int outWidth, int outHeight, std::uint32_t* sums) {
    if (ShrinksByBoxes(width, height, outWidth, outHeight)) {
        ShrinkByBoxes(in, inStride, width, height, out, outStride, outWidth, outHeight, sums);
        return;
    }
    libyuv::ScalePlane(in, inStride, width, height, out, outStride, outWidth, outHeight,
                       libyuv::kFilterBilinear);
}

}  // namespace velmora::kest::camera
