// Chooses the row functions once per process.
#include "picture/nv12_rows.h"

namespace velmora::kest::camera {

const Nv12RowFunctions& SelectedNv12Rows() {
    // Only the reference exists so far; SIMD sets are chosen here by CPU feature, once,
    // so that no row ever pays for a feature test.
    static const Nv12RowFunctions selected = kReferenceNv12Rows;
    return selected;
}

}  // namespace velmora::kest::camera
