// Raw access to the x86 processor identification: CPUID and the XCR0 register.
#pragma once

#include <cstdint>

namespace velmora::kest::camera {

struct CpuidRegisters {
    std::uint32_t eax;
    std::uint32_t ebx;
    std::uint32_t ecx;
    std::uint32_t edx;
};

CpuidRegisters Cpuid(std::uint32_t leaf, std::uint32_t subleaf);

// The register states the operating system saves on a context switch. Valid only when
// CPUID leaf 1 reports OSXSAVE; the instruction faults otherwise.
std::uint64_t ReadXcr0();

}  // namespace velmora::kest::camera
