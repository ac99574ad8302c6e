// Owner of a mapped view of a section.
#pragma once

#include <utility>

#include "platform/api.h"

namespace velmora::kest::camera {

// Move-only, so that one object at a time answers for the unmapping; a null base means nothing is
// mapped.
class MappedView {
  public:
    MappedView() = default;
    explicit MappedView(void* base) : base_(base) {}
    MappedView(MappedView&& other) noexcept : base_(std::exchange(other.base_, nullptr)) {}
    // Unmaps the view held so far before taking the other's; the self check keeps a move onto
    // itself from unmapping it.
    MappedView& operator=(MappedView&& other) noexcept {
        if (this != &other) {
            Reset();
            base_ = std::exchange(other.base_, nullptr);
        }
        return *this;
    }
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;
    ~MappedView() { Reset(); }

    void* Get() const { return base_; }
    explicit operator bool() const { return base_ != nullptr; }

    // Clears the member first, so a second Reset finds null and does nothing.
    void Reset() {
        if (void* old = std::exchange(base_, nullptr))
            UnmapViewOfFile(old);
    }

  private:
    void* base_ = nullptr;
};

}  // namespace velmora::kest::camera
