// Memory for media buffers, allocated as the platform's heap does: a block above its
// large-block threshold gets fresh pages from the system on every allocation and gives them
// back when freed, so what a fresh buffer costs here is what it costs on the platform (unless
// a fuzzer keeps freed blocks: testing.h).
#pragma once

#include <cstddef>

namespace velmora::kest::portable {

// Blocks from this size on are mapped and unmapped on their own.
inline constexpr std::size_t kLargeBlockThreshold = 512 * 1024;

// `size` zero bytes aligned to 16, or null when the memory cannot be had; a block kept for a
// fuzzer (testing.h) comes back with the bytes it last held.
void* AllocateBlock(std::size_t size) noexcept;
// Frees a block of AllocateBlock with the size it was allocated with.
void FreeBlock(void* block, std::size_t size) noexcept;

}  // namespace velmora::kest::portable
