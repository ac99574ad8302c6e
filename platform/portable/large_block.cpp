/*
 * Hands out memory by size: calloc below kLargeBlockThreshold, a mapping of its own from there up.
 * FreeBlock picks the matching release by the same test, so it must be given the size passed to
 * AllocateBlock. While keeping is switched on, a freed mapping can wait in a small table and serve
 * a later request instead of being unmapped.
 */
#include "platform/portable/large_block.h"

#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/portable/testing.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang announces AddressSanitizer through __has_feature, GCC through the macro tested below.
#define KEST_POISONS_KEPT_BLOCKS 1
#endif
#endif
#if !defined(KEST_POISONS_KEPT_BLOCKS) && defined(__SANITIZE_ADDRESS__)
#define KEST_POISONS_KEPT_BLOCKS 1
#endif
#if defined(KEST_POISONS_KEPT_BLOCKS)
#include <sanitizer/asan_interface.h>
#endif

namespace velmora::kest::portable {
namespace {

// Freed large blocks held for the next allocation of their size, while a test asks for it.
// Each is poisoned while it waits, so a use after its free is still reported.
class KeptBlocks {
  public:
    void Keep(bool keep) {
        if (keep) {
            keeping_.store(true, std::memory_order_release);
            return;
        }
        keeping_.store(false, std::memory_order_release);
        // The table is emptied under the mutex but unmapped after its release, so Take and Put do
        // not wait for the munmap calls.
        std::array<Block, kCapacity> dropped{};
        {
            std::lock_guard lock(mutex_);
            dropped = blocks_;
            blocks_ = {};
        }
        for (const Block& block : dropped) {
            if (block.memory) {
                // Poison marks belong to the address range, so they are lifted before another
                // mapping can land there.
                Unpoison(block);
                munmap(block.memory, block.size);
            }
        }
    }

    void* Take(std::size_t size) {
        if (!keeping_.load(std::memory_order_acquire))
            return nullptr;
        std::lock_guard lock(mutex_);
        for (Block& block : blocks_) {
            // Only an exact size will do, because the caller later frees the block with its own
            // size and the rest of a larger one would stay mapped.
            if (block.memory && block.size == size) {
                // Copied first, since clearing the slot loses the address and size that Unpoison
                // needs.
                const Block taken = block;
                block = {};
                Unpoison(taken);
                return taken.memory;
            }
        }
        return nullptr;
    }

    // False leaves the block with the caller, which must unmap it; that happens when keeping is
    // off or all 16 slots are taken.
    bool Put(void* memory, std::size_t size) {
        if (!keeping_.load(std::memory_order_acquire))
            return false;
        std::lock_guard lock(mutex_);
        for (Block& block : blocks_) {
            if (!block.memory) {
                block = {memory, size};
                Poison(block);
                return true;
            }
        }
        return false;
    }

  private:
    struct Block {
        // Null marks a free slot.
        void* memory = nullptr;
        std::size_t size = 0;
    };
    static constexpr std::size_t kCapacity = 16;

    static void Poison([[maybe_unused]] const Block& block) {
#if defined(KEST_POISONS_KEPT_BLOCKS)
        ASAN_POISON_MEMORY_REGION(block.memory, block.size);
#endif
    }
    static void Unpoison([[maybe_unused]] const Block& block) {
#if defined(KEST_POISONS_KEPT_BLOCKS)
        ASAN_UNPOISON_MEMORY_REGION(block.memory, block.size);
#endif
    }

    std::atomic<bool> keeping_{false};
    std::mutex mutex_;
    std::array<Block, kCapacity> blocks_{};
};

KeptBlocks& Kept() {
    static KeptBlocks* kept = new KeptBlocks;  // freed blocks may come back during exit
    return *kept;
}

}  // namespace

void* AllocateBlock(std::size_t size) noexcept {
    if (size < kLargeBlockThreshold)
        return std::calloc(size == 0 ? 1 : size, 1);
    if (void* kept = Kept().Take(size))
        return kept;
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not null.
    return block == MAP_FAILED ? nullptr : block;
}

void FreeBlock(void* block, std::size_t size) noexcept {
    if (!block)
        return;
    if (size < kLargeBlockThreshold)
        std::free(block);
    else if (!Kept().Put(block, size))
        munmap(block, size);
}

void testing::KeepFreedLargeBlocks(bool keep) {
    Kept().Keep(keep);
}

}  // namespace velmora::kest::portable
