#include "pipeline/sample_buffer_pool.h"

#include <new>

namespace velmora::kest::camera {

SampleBufferPool* SampleBufferPool::Create() noexcept {
    return new (std::nothrow) SampleBufferPool;
}

SampleBufferPool::~SampleBufferPool() {
    for (std::size_t i = 0; i < keptCount; ++i)
        delete kept[i];
}

void SampleBufferPool::AddRef() {
    refCount.fetch_add(1, std::memory_order_relaxed);
}

void SampleBufferPool::Release() {
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

ComPtr<SampleBuffer> SampleBufferPool::Take(DWORD length) noexcept {
    SampleBuffer* buffer = nullptr;
    std::array<SampleBuffer*, kKept> stale{};
    std::size_t staleCount = 0;
    {
        std::lock_guard lock(mutex);
        if (keptLength != length) {
            // The media type changed: the kept buffers have the old sample length.
            stale = kept;
            staleCount = keptCount;
            keptCount = 0;
            keptLength = length;
        } else if (keptCount != 0) {
            buffer = kept[--keptCount];
        }
    }
    // Freed outside the lock, which the consumers' threads take to give buffers back.
    for (std::size_t i = 0; i < staleCount; ++i)
        delete stale[i];
    if (buffer) {
        buffer->refCount.store(1, std::memory_order_relaxed);
        buffer->currentLength.store(0, std::memory_order_relaxed);
    } else {
        buffer = SampleBuffer::Create(length);
        if (!buffer)
            return nullptr;
    }
    AddRef();
    buffer->pool = this;
    return ComPtr<SampleBuffer>::Adopt(buffer);
}

void SampleBufferPool::GiveBack(SampleBuffer* buffer) noexcept {
    buffer->pool = nullptr;
    bool keep = false;
    {
        std::lock_guard lock(mutex);
        if (buffer->maxLength == keptLength && keptCount < kKept) {
            kept[keptCount++] = buffer;
            keep = true;
        }
    }
    if (!keep)
        delete buffer;
    // The buffer's reference; the last one frees the pool and what it keeps.
    Release();
}

}  // namespace velmora::kest::camera
