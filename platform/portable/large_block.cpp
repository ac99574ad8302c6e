#include "platform/portable/large_block.h"

#include <sys/mman.h>

#include <cstdlib>

namespace velmora::kest::portable {

void* AllocateBlock(std::size_t size) noexcept {
    if (size < kLargeBlockThreshold)
        return std::calloc(size == 0 ? 1 : size, 1);
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void FreeBlock(void* block, std::size_t size) noexcept {
    if (!block)
        return;
    if (size < kLargeBlockThreshold)
        std::free(block);
    else
        munmap(block, size);
}

}  // namespace velmora::kest::portable
