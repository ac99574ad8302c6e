#include "producer/interpolate_row.h"

#include <libyuv/cpu_id.h>
#include <libyuv/row.h>

namespace velmora::kest::camera {

InterpolateRowFunction SelectedInterpolateRow() {
    // Decided on first use, so that no row ever pays for a feature test.
    static const InterpolateRowFunction selected = [] {
        InterpolateRowFunction chosen = libyuv::InterpolateRow_C;
#if defined(HAS_INTERPOLATEROW_SSSE3)
        if (libyuv::TestCpuFlag(libyuv::kCpuHasSSSE3))
            chosen = libyuv::InterpolateRow_Any_SSSE3;
#endif
#if defined(HAS_INTERPOLATEROW_AVX2)
        if (libyuv::TestCpuFlag(libyuv::kCpuHasAVX2))
            chosen = libyuv::InterpolateRow_Any_AVX2;
#endif
        return chosen;
    }();
    return selected;
}

}  // namespace velmora::kest::camera
