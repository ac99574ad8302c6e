// The stream's sample buffers, recycled the way the platform documents: every sample the
// stream hands out is a tracked sample with this object as its allocator, so when the last
// consumer lets a sample go, Invoke takes its buffer back, and up to kKept buffers wait for
// the next samples. The samples that are out hold this object, so it outlives the stream
// while one is out. No one ever waits for a buffer: when none is kept, a new one is made.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

#include "com/module_lifetime.h"
#include "pipeline/video_format.h"
#include "platform/api.h"
#include "platform/com_object.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera {

class BufferRecycler final
    : public ComObject<BufferRecycler,
                       Implements<IMFAsyncCallback, IID_IUnknown, IID_IMFAsyncCallback>> {
  public:
    static constexpr std::size_t kKept = 4;

    // A recycler with one reference, or null when there is no memory for it.
    static BufferRecycler* Create() noexcept;

    // IMFAsyncCallback: a tracked sample's last consumer has let it go.
    HRESULT STDMETHODCALLTYPE GetParameters(DWORD* pdwFlags, DWORD* pdwQueue) override;
    HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult* pAsyncResult) override;

    // A 2D buffer for one picture of `layout`: a kept one, still holding its last sample's
    // bytes, or a new one from MFCreate2DMediaBuffer. Kept buffers of another layout go.
    HRESULT Take(const SampleLayout& layout, ComPtr<IMFMediaBuffer>* buffer);

    // Makes `sample`, which holds `buffer` as its one buffer, hand it back here when its last
    // consumer lets it go.
    HRESULT Track(IMFTrackedSample* sample, IMFMediaBuffer* buffer);

    // What the callbacks have done so far, for tests: buffers kept now, samples handed back.
    std::size_t KeptCount();
    std::size_t ReturnCount() const { return returns_.load(std::memory_order_acquire); }

  private:
    friend ComObject;
    BufferRecycler() = default;
    ~BufferRecycler() = default;

    ModuleObjectToken moduleToken_;
    std::mutex mutex_;
    // Buffers are told apart by their packed length, which differs between every layout
    // the camera offers; the kept ones have that of the latest Take.
    DWORD keptLength_ = 0;
    std::array<ComPtr<IMFMediaBuffer>, kKept> kept_;
    std::size_t keptCount_ = 0;
    std::atomic<std::size_t> returns_{0};
};

}  // namespace velmora::kest::camera
