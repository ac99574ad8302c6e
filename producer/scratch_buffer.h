// Working memory that grows to the largest size asked of it and is then reused, so that a
// producer publishing pictures of one size allocates only for the first of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace velmora::kest::camera {

class ScratchBuffer {
  public:
    // False when the memory cannot be had; what the buffer held before is kept then.
    bool Reserve(std::size_t bytes) {
        if (bytes <= capacity_)
            return true;
        std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[bytes]);
        if (!grown)
            return false;
        bytes_ = std::move(grown);
        capacity_ = bytes;
        return true;
    }
    std::uint8_t* Data() const { return bytes_.get(); }
    std::size_t Capacity() const { return capacity_; }

  private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t capacity_ = 0;
};

}  // namespace velmora::kest::camera
