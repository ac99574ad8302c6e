// Where video input comes from: a stream of bytes read front to back, with no file name or
// seeking behind it, so that a test or a fuzzer can hand the readers bytes from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace velmora::kest::camera {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to `bytes.size()` bytes; fewer only at the end of the input or on a read
    // error (then Failed() says which).
    virtual std::size_t Read(std::span<std::uint8_t> bytes) = 0;
    virtual bool Failed() const { return false; }
};

// Bytes in memory, read once; those of `bytes` must outlive the source.
class MemoryByteSource : public ByteSource {
  public:
    explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t Read(std::span<std::uint8_t> bytes) override {
        const std::size_t count = bytes.size() < bytes_.size() ? bytes.size() : bytes_.size();
        if (count > 0)
            std::memcpy(bytes.data(), bytes_.data(), count);
        bytes_ = bytes_.subspan(count);
        return count;
    }

  private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace velmora::kest::camera
