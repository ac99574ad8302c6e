// For the test programs that link kest_replaced_allocation: the global operator new and
// delete go through a counter and an optional size limit.
#pragma once

#include <cstddef>

namespace velmora::kest::testing {

// Allocations made through operator new since the program started.
long AllocationCount();

// Those of them of kLargeAllocation bytes or more: picture memory, not bookkeeping.
inline constexpr std::size_t kLargeAllocation = 65536;
long LargeAllocationCount();

// Allocations of at least `bytes` fail (new throws, nothrow new returns null) until the
// limit is set back to 0.
void RefuseAllocationsFrom(std::size_t bytes);

}  // namespace velmora::kest::testing
