// CPUID and XGETBV through each compiler's own means; the one place that needs to know the
// compiler.
#include "picture/cpu_id_x86.h"

#if defined(_MSC_VER)
#include <immintrin.h>
#include <intrin.h>
#else
#include <cpuid.h>
#endif

namespace velmora::kest::camera {

CpuidRegisters Cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
#if defined(_MSC_VER)
    int registers[4] = {};
    __cpuidex(registers, static_cast<int>(leaf), static_cast<int>(subleaf));
    return {static_cast<std::uint32_t>(registers[0]), static_cast<std::uint32_t>(registers[1]),
            static_cast<std::uint32_t>(registers[2]), static_cast<std::uint32_t>(registers[3])};
#else
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count(leaf, subleaf, eax, ebx, ecx, edx);
    return {eax, ebx, ecx, edx};
#endif
}

std::uint64_t ReadXcr0() {
#if defined(_MSC_VER)
    return _xgetbv(0);
#else
    // The _xgetbv intrinsic would need this file compiled for XSAVE; the instruction itself
    // is safe wherever OSXSAVE is reported.
    std::uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (std::uint64_t{high} << 32) | low;
#endif
}

}  // namespace velmora::kest::camera
