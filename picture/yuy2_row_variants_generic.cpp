// The YUY2 row sets of a build for a processor without SIMD rows: the reference alone.
#include "picture/yuy2_rows.h"

namespace velmora::kest::camera {

const Yuy2RowFunctions* Yuy2RowsFor(Nv12Variant variant) {
    return variant == Nv12Variant::kReference ? &kReferenceYuy2Rows : nullptr;
}

}  // namespace velmora::kest::camera
