// The row sets of an x86-64 build, each offered only where the processor can run it.
#include "picture/cpu_features_x86.h"
#include "picture/nv12_rows.h"
#include "picture/nv12_rows_x86.h"

namespace velmora::kest::camera {

namespace {

// Constants with static storage, because Nv12RowsFor hands out their addresses and
// SelectedNv12Rows keeps one for the life of the process.
constexpr Nv12RowFunctions kSse2Nv12Rows{BgraToLumaRow_Any_SSE2, BgraToChromaRow_Any_SSE2,
                                         BgraToNv12RowPair_Any_SSE2, BgraToNv12Pass_SSE2};
constexpr Nv12RowFunctions kAvx2Nv12Rows{BgraToLumaRow_Any_AVX2, BgraToChromaRow_Any_AVX2,
                                         BgraToNv12RowPair_Any_AVX2, BgraToNv12Pass_AVX2};

const X86Features& Features() {
    // Detection runs on the first call only; C++ makes this initialisation thread-safe.
    static const X86Features features = DetectX86Features();
    return features;
}

}  // namespace

const Nv12RowFunctions* Nv12RowsFor(Nv12Variant variant) {
    switch (variant) {
        case Nv12Variant::kReference:
            return &kReferenceNv12Rows;
        case Nv12Variant::kSse2:
            return Features().sse2 ? &kSse2Nv12Rows : nullptr;
        case Nv12Variant::kAvx2:
            // Null sends FastestAvailableRows on to the next slower set: with sse2 but not avx2,
            // it ends at kSse2Nv12Rows.
            return Features().avx2 ? &kAvx2Nv12Rows : nullptr;
    }
    // Reached only by a value outside the enumerators.
    return nullptr;
}

}  // namespace velmora::kest::camera
