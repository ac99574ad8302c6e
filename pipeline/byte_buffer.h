// A growable byte array for the stream's pictures: grown with zero bytes, never shrunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace velmora::kest::camera {

class ByteBuffer {
  public:
    // False, leaving the buffer as it was, when the memory cannot be had.
    [[nodiscard]] bool GrowTo(std::size_t size) noexcept {
        if (bytes.size() >= size)
            return true;
        try {
            bytes.resize(size);
        } catch (const std::bad_alloc&) {
            return false;
        } catch (const std::length_error&) {
            return false;
        }
        return true;
    }

    std::size_t Size() const { return bytes.size(); }
    std::span<std::uint8_t> Bytes() { return bytes; }
    std::span<const std::uint8_t> Bytes() const { return bytes; }
    std::uint8_t* Data() { return bytes.data(); }
    const std::uint8_t* Data() const { return bytes.data(); }

    void Swap(ByteBuffer& other) noexcept { bytes.swap(other.bytes); }

  private:
    std::vector<std::uint8_t> bytes;
};

}  // namespace velmora::kest::camera
