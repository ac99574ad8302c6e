// The YUY2 row sets of an x86-64 build, each offered only where the processor can run it.
#include "picture/cpu_features_x86.h"
#include "picture/yuy2_rows.h"
#include "picture/yuy2_rows_x86.h"

namespace velmora::kest::camera {

namespace {

constexpr Yuy2RowFunctions kSse2Yuy2Rows{BgraToYuy2Row_Any_SSE2, BgraToYuy2Pass_SSE2};
constexpr Yuy2RowFunctions kAvx2Yuy2Rows{BgraToYuy2Row_Any_AVX2, BgraToYuy2Pass_AVX2};

const X86Features& Features() {
    static const X86Features features = DetectX86Features();
    return features;
}

}  // namespace

const Yuy2RowFunctions* Yuy2RowsFor(Nv12Variant variant) {
    switch (variant) {
        case Nv12Variant::kReference:
            return &kReferenceYuy2Rows;
        case Nv12Variant::kSse2:
            return Features().sse2 ? &kSse2Yuy2Rows : nullptr;
        case Nv12Variant::kAvx2:
            return Features().avx2 ? &kAvx2Yuy2Rows : nullptr;
    }
    return nullptr;
}

}  // namespace velmora::kest::camera
