// Chooses the row functions once per process.
#include "picture/nv12_rows.h"

#include <iterator>

namespace velmora::kest::camera {

namespace {

const Nv12RowFunctions& FastestAvailableRows() {
    for (auto variant = std::rbegin(kNv12Variants); variant != std::rend(kNv12Variants);
         ++variant) {
        if (const Nv12RowFunctions* rows = Nv12RowsFor(*variant)) {
            return *rows;
        }
    }
    return kReferenceNv12Rows;
}

}  // namespace

const char* Nv12VariantName(Nv12Variant variant) {
    switch (variant) {
        case Nv12Variant::kReference:
            return "reference";
        case Nv12Variant::kSse2:
            return "sse2";
        case Nv12Variant::kAvx2:
            return "avx2";
    }
    return "unknown";
}

const Nv12RowFunctions& SelectedNv12Rows() {
    // Decided on first use, so that no row ever pays for a feature test.
    static const Nv12RowFunctions& selected = FastestAvailableRows();
    return selected;
}

}  // namespace velmora::kest::camera
