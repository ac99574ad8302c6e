// Reads the feature bits of CPUID leaves 1 and 7 and the OS-saved state of XCR0.
#include "picture/cpu_features_x86.h"

#include <cstdint>

#include "picture/cpu_id_x86.h"

namespace velmora::kest::camera {

namespace {

constexpr std::uint32_t kLeaf1EdxSse2 = 1u << 26;
constexpr std::uint32_t kLeaf1EcxOsxsave = 1u << 27;
constexpr std::uint32_t kLeaf1EcxAvx = 1u << 28;
constexpr std::uint32_t kLeaf7EbxAvx2 = 1u << 5;
// XMM and YMM state; without both, YMM registers would not survive a context switch.
constexpr std::uint64_t kXcr0SseAndAvxState = 0x6;

bool Has(std::uint32_t bits, std::uint32_t mask) {
    return (bits & mask) == mask;
}

}  // namespace

X86Features DetectX86Features() {
    X86Features features{false, false};
    const std::uint32_t highestLeaf = Cpuid(0, 0).eax;
    if (highestLeaf < 1) {
        return features;
    }
    const CpuidRegisters leaf1 = Cpuid(1, 0);
    features.sse2 = Has(leaf1.edx, kLeaf1EdxSse2);
    if (highestLeaf < 7 || !Has(leaf1.ecx, kLeaf1EcxOsxsave | kLeaf1EcxAvx)) {
        return features;
    }
    const bool ymmSaved = (ReadXcr0() & kXcr0SseAndAvxState) == kXcr0SseAndAvxState;
    features.avx2 = ymmSaved && Has(Cpuid(7, 0).ebx, kLeaf7EbxAvx2);
    return features;
}

}  // namespace velmora::kest::camera
