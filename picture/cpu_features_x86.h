// The x86 instruction sets the SIMD rows need, as this processor and its operating system
// make them usable.
#pragma once

namespace velmora::kest::camera {

struct X86Features {
    bool sse2;
    // The processor has AVX2 and the operating system saves the YMM registers.
    bool avx2;
};

X86Features DetectX86Features();

}  // namespace velmora::kest::camera
