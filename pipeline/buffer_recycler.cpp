#include "pipeline/buffer_recycler.h"

#include <new>
#include <utility>

namespace velmora::kest::camera {

namespace {

// The packed length of a 2D buffer, or 0 for any other buffer.
DWORD PackedLength(IMFMediaBuffer* buffer) {
    ComPtr<IMF2DBuffer> planes;
    DWORD length = 0;
    if (FAILED(buffer->QueryInterface(IID_IMF2DBuffer, planes.PutVoid())) ||
        FAILED(planes->GetContiguousLength(&length))) {
        return 0;
    }
    return length;
}

}  // namespace

BufferRecycler* BufferRecycler::Create() noexcept {
    return new (std::nothrow) BufferRecycler;
}

HRESULT BufferRecycler::GetParameters(DWORD*, DWORD*) {
    return E_NOTIMPL;  // the standard queue and no flags
}

HRESULT BufferRecycler::Invoke(IMFAsyncResult* pAsyncResult) {
    if (!pAsyncResult)
        return E_POINTER;
    // Counted once the buffer's fate is settled, whichever way.
    struct CountReturn {
        std::atomic<std::size_t>& returns;
        ~CountReturn() { returns.fetch_add(1, std::memory_order_release); }
    } countReturn{returns_};
    // The buffer travels as the result's state, so that nothing here asks the sample for it.
    ComPtr<IMFMediaBuffer> buffer;
    {
        ComPtr<IUnknown> state;
        if (FAILED(pAsyncResult->GetState(state.Put())) || !state ||
            FAILED(state->QueryInterface(IID_IMFMediaBuffer, buffer.PutVoid()))) {
            return S_OK;
        }
    }
    ComPtr<IUnknown> object;
    ComPtr<IMFSample> sample;
    if (SUCCEEDED(pAsyncResult->GetObject(object.Put())) && object &&
        SUCCEEDED(object->QueryInterface(IID_IMFSample, sample.PutVoid()))) {
        sample->RemoveAllBuffers();
    }
    // Held now by the result's state and here; anyone else, a consumer that kept the
    // buffer past its sample, still reads it, so it is not reused.
    buffer->AddRef();
    if (buffer->Release() != 2)
        return S_OK;
    const DWORD length = PackedLength(buffer.Get());
    ComPtr<IMFMediaBuffer> dropped;  // released after the lock
    std::lock_guard lock(mutex_);
    if (length == 0 || length != keptLength_ || keptCount_ == kept_.size())
        dropped = std::move(buffer);
    else
        kept_[keptCount_++] = std::move(buffer);
    return S_OK;
}

HRESULT BufferRecycler::Track(IMFTrackedSample* sample, IMFMediaBuffer* buffer) {
    return sample->SetAllocator(this, buffer);
}

std::size_t BufferRecycler::KeptCount() {
    std::lock_guard lock(mutex_);
    return keptCount_;
}

HRESULT BufferRecycler::Take(const SampleLayout& layout, ComPtr<IMFMediaBuffer>* buffer) {
    std::array<ComPtr<IMFMediaBuffer>, kKept> dropped;  // released after the lock
    {
        std::lock_guard lock(mutex_);
        if (keptLength_ != layout.packedLength) {
            for (std::size_t i = 0; i < keptCount_; ++i)
                dropped[i] = std::move(kept_[i]);
            keptCount_ = 0;
            keptLength_ = layout.packedLength;
        }
        if (keptCount_ > 0) {
            *buffer = std::move(kept_[--keptCount_]);
            return S_OK;
        }
    }
    return MFCreate2DMediaBuffer(layout.width, layout.height, layout.fourCc, FALSE, buffer->Put());
}

}  // namespace velmora::kest::camera
