// Chooses the YUY2 rows once per process.
#include <iterator>

#include "picture/yuy2_rows.h"

namespace velmora::kest::camera {

namespace {

const Yuy2RowFunctions& FastestAvailableRows() {
    for (auto variant = std::rbegin(kNv12Variants); variant != std::rend(kNv12Variants);
         ++variant) {
        if (const Yuy2RowFunctions* rows = Yuy2RowsFor(*variant))
            return *rows;
    }
    return kReferenceYuy2Rows;
}

}  // namespace

const Yuy2RowFunctions& SelectedYuy2Rows() {
    // Decided on first use, so that no row ever pays for a feature test.
    static const Yuy2RowFunctions& selected = FastestAvailableRows();
    return selected;
}

}  // namespace velmora::kest::camera
