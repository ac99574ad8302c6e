// The row sets of a build for a processor without SIMD rows: the reference alone.
#include "picture/nv12_rows.h"

namespace velmora::kest::camera {

const Nv12RowFunctions* Nv12RowsFor(Nv12Variant variant) {
    return variant == Nv12Variant::kReference ? &kReferenceNv12Rows : nullptr;
}

}  // namespace velmora::kest::camera
