/*
 * Averages 3x3 boxes of source bytes into one output row. The selector asks the probes, widest
 * vectors first, and falls back to the portable loop.
 */
#include "producer/box_row_down3.h"

#include <libyuv/cpu_id.h>

namespace velmora::kest::camera {

// The SSSE3 row hands its last outWidth % 16 pixels to this loop, so both must round alike.
void BoxRowDown3_C(const std::uint8_t* in, std::ptrdiff_t stride, std::uint8_t* out, int outWidth) {
    for (int x = 0; x < outWidth; ++x) {
        unsigned total = 0;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                total += in[row * stride + 3 * x + column];
        // Adding 4 rounds to nearest: a sum of 13 gives 17 / 9 = 1, 14 gives 18 / 9 = 2. Nine
        // bytes of 255 give 2299 / 9 = 255, so the cast loses nothing.
        out[x] = static_cast<std::uint8_t>((total + 4) / 9);
    }
}

BoxRowDown3Function BoxRowDown3Ssse3() {
#if defined(__x86_64__) || defined(_M_X64)
    return libyuv::TestCpuFlag(libyuv::kCpuHasSSSE3) ? BoxRowDown3_SSSE3 : nullptr;
#else
    return nullptr;
#endif
}

BoxRowDown3Function BoxRowDown3Avx2() {
#if KEST_BOX_ROW_DOWN3_AVX2
    return libyuv::TestCpuFlag(libyuv::kCpuHasAVX2) ? BoxRowDown3_AVX2 : nullptr;
#else
    return nullptr;
#endif
}

BoxRowDown3Function BoxRowDown3Avx512() {
#if KEST_BOX_ROW_DOWN3_AVX512
    // Both flags are tested because a processor can have BW without VBMI.
    return libyuv::TestCpuFlag(libyuv::kCpuHasAVX512BW) &&
                   libyuv::TestCpuFlag(libyuv::kCpuHasAVX512VBMI)
               ? BoxRowDown3_AVX512
               : nullptr;
#else
    return nullptr;
#endif
}

BoxRowDown3Function SelectedBoxRowDown3() {
    // Decided on first use, so that no row ever pays for a feature test.
    static const BoxRowDown3Function selected = [] {
        if (const BoxRowDown3Function avx512 = BoxRowDown3Avx512())
            return avx512;
        if (const BoxRowDown3Function avx2 = BoxRowDown3Avx2())
            return avx2;
        const BoxRowDown3Function ssse3 = BoxRowDown3Ssse3();
        // A probe may return null but this result cannot, so callers need no check.
        return ssse3 != nullptr ? ssse3 : BoxRowDown3_C;
    }();
    return selected;
}

}  // namespace velmora::kest::camera
