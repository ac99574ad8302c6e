// The stream's media buffers, recycled: a buffer whose last reference goes comes back here,
// and up to kKept of them wait for the next samples; any more are freed. The stream and
// every buffer that is out share the pool, so it outlives the stream while a consumer still
// holds a buffer. No one ever waits for a buffer: when none is kept, a new one is made.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

#include "pipeline/sample_buffer.h"
#include "platform/api.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera {

class SampleBufferPool {
  public:
    static constexpr std::size_t kKept = 4;

    // A pool with one reference, or null when there is no memory for it.
    static SampleBufferPool* Create() noexcept;

    void AddRef();
    void Release();

    // A buffer of `length` bytes with one reference and current length 0, or null when the
    // memory cannot be had. A kept buffer still holds its last user's bytes: the caller
    // writes every byte before anyone else may see it.
    ComPtr<SampleBuffer> Take(DWORD length) noexcept;

  private:
    friend class SampleBuffer;

    SampleBufferPool() = default;
    ~SampleBufferPool();

    // At the buffer's last Release; drops the buffer's reference to the pool.
    void GiveBack(SampleBuffer* buffer) noexcept;

    std::atomic<ULONG> refCount{1};
    std::mutex mutex;
    // The length of the kept buffers: that of the latest Take.
    DWORD keptLength = 0;
    std::array<SampleBuffer*, kKept> kept{};
    std::size_t keptCount = 0;
};

}  // namespace velmora::kest::camera
