/*
 * Turns one source row into widened output bytes in plain C++ and picks which row filter the
 * process uses. The loop works on any processor, while the SSSE3 one is handed out only after
 * libyuv reports the feature.
 */
#include <libyuv/cpu_id.h>

#include "producer/plane_column_filter.h"

namespace velmora::kest::camera {

void PlaneColumnFilter_C(const std::uint8_t* row, const PlaneColumnTaps& taps, std::uint8_t* out) {
    for (int g = 0; g < taps.count; ++g) {
        const std::uint8_t* loaded = row + taps.load[g];
        const PlaneColumnGroup& group = taps.groups[g];
        for (int k = 0; k < kPlaneColumnGroup; ++k) {
            // Bytes 10 and 20 at weights 96 and 32 sum to 1600, and (1600 + 64) >> 7 gives 13.
            // Weights that sum to 128 keep the result within 255, so no clamp is needed.
            const int sum = loaded[group.pairing[2 * k]] * group.weights[2 * k] +
                            loaded[group.pairing[2 * k + 1]] * group.weights[2 * k + 1];
            out[g * kPlaneColumnGroup + k] = static_cast<std::uint8_t>((sum + 64) >> 7);
        }
    }
}

PlaneColumnFilterFunction PlaneColumnFilterSsse3() {
#if defined(__x86_64__) || defined(_M_X64)
    return libyuv::TestCpuFlag(libyuv::kCpuHasSSSE3) ? PlaneColumnFilter_SSSE3 : nullptr;
#else
    return nullptr;
#endif
}

PlaneColumnFilterFunction SelectedPlaneColumnFilter() {
    // Decided on first use, so that no row ever pays for a feature test.
    static const PlaneColumnFilterFunction selected = [] {
        const PlaneColumnFilterFunction ssse3 = PlaneColumnFilterSsse3();
        return ssse3 != nullptr ? ssse3 : PlaneColumnFilter_C;
    }();
    return selected;
}

}  // namespace velmora::kest::camera
