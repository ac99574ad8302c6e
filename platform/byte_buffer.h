// A growable byte array for pictures and working memory: grown with zero bytes, never shrunk,
// and aligned to a cache line, so that whole-vector and streaming stores reach every row. It
// grows to the largest size asked of it and is then reused without allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <utility>

namespace velmora::kest {

class ByteBuffer {
  public:
    static constexpr std::size_t kAlignment = 64;

    // False, leaving the buffer as it was, when the memory cannot be had.
    [[nodiscard]] bool GrowTo(std::size_t size) noexcept {
        if (size <= size_)
            return true;
        if (size > SIZE_MAX - kAlignment)
            return false;
        std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[size + kAlignment]);
        if (!block)
            return false;
        std::uint8_t* data = AlignUp(block.get());
        if (size_ != 0)
            std::memcpy(data, data_, size_);
        std::memset(data + size_, 0, size - size_);
        block_ = std::move(block);
        data_ = data;
        size_ = size;
        return true;
    }

    std::size_t Size() const { return size_; }
    std::span<std::uint8_t> Bytes() { return {data_, size_}; }
    std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }
    std::uint8_t* Data() { return data_; }
    const std::uint8_t* Data() const { return data_; }

    void Swap(ByteBuffer& other) noexcept {
        block_.swap(other.block_);
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }

  private:
    static std::uint8_t* AlignUp(std::uint8_t* pointer) {
        const auto address = reinterpret_cast<std::uintptr_t>(pointer);
        return pointer + (kAlignment - address % kAlignment) % kAlignment;
    }

    std::unique_ptr<std::uint8_t[]> block_;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace velmora::kest
