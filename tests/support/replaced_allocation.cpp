/*
 * Replaces the global allocation operators for the whole program. Every form of new defined here
 * ends in Allocate, which counts the request, applies the limit and calls malloc; the deletes hand
 * the memory to free.
 */
#include "tests/support/replaced_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace velmora::kest::testing {
namespace {

// Constant-initialized, so allocations made by other static initializers before main already find
// valid counters.
std::atomic<long> allocations{0};
std::atomic<long> largeAllocations{0};
std::atomic<std::size_t> refuseFrom{0};

void* Allocate(std::size_t size) {
    // Counted before the limit is applied, so a refused request still raises the counts.
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (size >= kLargeAllocation)
        largeAllocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t limit = refuseFrom.load(std::memory_order_relaxed);
    if (limit != 0 && size >= limit)
        return nullptr;
    // malloc(0) may return null, which the callers would take for a failure, so an empty request
    // asks for one byte.
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

long AllocationCount() {
    return allocations.load();
}
long LargeAllocationCount() {
    return largeAllocations.load();
}
void RefuseAllocationsFrom(std::size_t bytes) {
    refuseFrom.store(bytes);
}

}  // namespace velmora::kest::testing

using velmora::kest::testing::Allocate;

void* operator new(std::size_t size) {
    if (void* memory = Allocate(size))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    // Going through the single-object form gives arrays the same count and the same bad_alloc.
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
