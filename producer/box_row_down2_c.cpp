#include "producer/box_row_down2.h"

#include <libyuv/cpu_id.h>

namespace velmora::kest::camera {

void BoxRowDown2_C(const std::uint8_t* in, std::ptrdiff_t stride, std::uint8_t* out, int outWidth) {
    for (int x = 0; x < outWidth; ++x) {
        const unsigned total =
            in[2 * x] + in[2 * x + 1] + in[stride + 2 * x] + in[stride + 2 * x + 1];
        out[x] = static_cast<std::uint8_t>((total + 2) / 4);
    }
}

BoxRowDown2Function BoxRowDown2Avx512() {
#if KEST_BOX_ROW_DOWN2_AVX512
    return libyuv::TestCpuFlag(libyuv::kCpuHasAVX512BW) ? BoxRowDown2_AVX512 : nullptr;
#else
    return nullptr;
#endif
}

BoxRowDown2Function FasterBoxRowDown2() {
    // Decided on first use, so that no row ever pays for a feature test.
    static const BoxRowDown2Function faster = BoxRowDown2Avx512();
    return faster;
}

}  // namespace velmora::kest::camera
