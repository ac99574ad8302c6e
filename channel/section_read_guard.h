// Reads of a mapped section that survive the section being made shorter while they run. On
// the portable target another process of the same user may truncate the shared memory; a
// touch of a page past its new end raises SIGBUS, which the guard turns into anonymous pages
// over the rest of the view and a read marked as spoiled, so that it runs to its end and is
// then thrown away. Windows cannot shrink a paging-file section: there the guard does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/api.h"

namespace velmora::kest::camera {

// Guards this thread's reads of `view` from construction to destruction. One at a time per
// thread; the view must be a whole mapped view, which a spoiled read leaves unusable.
class SectionReadGuard {
  public:
    explicit SectionReadGuard(std::span<const std::uint8_t> view);
    SectionReadGuard(const SectionReadGuard&) = delete;
    SectionReadGuard& operator=(const SectionReadGuard&) = delete;
    ~SectionReadGuard();

    // True once a read touched a part of the view that the section no longer had.
    bool Spoiled() const;
};

// Whether the section behind `section` still holds `bytes` bytes (fstat of its descriptor).
bool SectionHoldsBytes(HANDLE section, std::size_t bytes);

}  // namespace velmora::kest::camera
