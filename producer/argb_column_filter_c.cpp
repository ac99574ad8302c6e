/*
 * Blends each output pixel from two adjacent source pixels by its own pair of weights, and picks
 * at run time the row function that does so. The scalar row defines the result and finishes pixels
 * the SSSE3 row leaves. Selection tries AVX2, then SSSE3, then the scalar row, a null meaning
 * unavailable.
 */
#include "producer/argb_column_filter.h"

#include <libyuv/cpu_id.h>

namespace velmora::kest::camera {

void ArgbColumnFilter_C(const ColumnSource& source, const ArgbColumnTaps& taps, std::uint8_t* out,
                        int outWidth) {
    for (int x = 0; x < outWidth; ++x) {
        const std::uint8_t* a = source.pixels + std::ptrdiff_t(taps.left[x]) * source.pixelBytes;
        // Read even when its weight is 0, so the pixel after the left one must also lie within the
        // row.
        const std::uint8_t* b = a + source.pixelBytes;
        const unsigned wa = taps.weights[2 * x];
        const unsigned wb = taps.weights[2 * x + 1];
        for (int byte = 0; byte < 4; ++byte) {
            const int from = source.order[byte];
            // Weights 96 and 32 on bytes 10 and 20 give (960 + 640 + 64) >> 7 = 13, a half
            // rounding up.
            out[4 * x + byte] =
                from < 0 ? 255 : static_cast<std::uint8_t>((a[from] * wa + b[from] * wb + 64) >> 7);
        }
    }
}

ArgbColumnFilterFunction ArgbColumnFilterSsse3() {
#if defined(__x86_64__) || defined(_M_X64)
    return libyuv::TestCpuFlag(libyuv::kCpuHasSSSE3) ? ArgbColumnFilter_SSSE3 : nullptr;
#else
    return nullptr;
#endif
}

ArgbColumnFilterFunction ArgbColumnFilterAvx2() {
#if KEST_ARGB_COLUMN_FILTER_AVX2
    // The AVX2 row hands its leading and trailing pixels to the SSSE3 row, so both must be usable.
    return libyuv::TestCpuFlag(libyuv::kCpuHasAVX2) && ArgbColumnFilterSsse3() != nullptr
               ? ArgbColumnFilter_AVX2
               : nullptr;
#else
    return nullptr;
#endif
}

ArgbColumnFilterFunction SelectedArgbColumnFilter() {
    // Decided on first use, so that no row ever pays for a feature test.
    static const ArgbColumnFilterFunction selected = [] {
        if (const ArgbColumnFilterFunction avx2 = ArgbColumnFilterAvx2())
            return avx2;
        const ArgbColumnFilterFunction ssse3 = ArgbColumnFilterSsse3();
        return ssse3 != nullptr ? ssse3 : ArgbColumnFilter_C;
    }();
    return selected;
}

}  // namespace velmora::kest::camera
