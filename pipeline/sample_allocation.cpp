#include "pipeline/sample_allocation.h"

#include <utility>

namespace velmora::kest::camera {

HRESULT SampleAllocation::Provide(IUnknown* allocator) {
    if (!allocator)
        return E_POINTER;
    ComPtr<IMFVideoSampleAllocatorEx> pool;
    ComPtr<IMFVideoCaptureSampleAllocator> capturePool;
    if (FAILED(allocator->QueryInterface(IID_IMFVideoSampleAllocatorEx, pool.PutVoid())) &&
        FAILED(
            allocator->QueryInterface(IID_IMFVideoCaptureSampleAllocator, capturePool.PutVoid()))) {
        return E_NOINTERFACE;
    }
    pool_ = std::move(pool);
    capturePool_ = std::move(capturePool);
    initializedFor_ = nullptr;
    return S_OK;
}

IMFVideoSampleAllocator* SampleAllocation::Allocator() const {
    if (pool_)
        return pool_.Get();
    return capturePool_.Get();
}

HRESULT SampleAllocation::Prepare(IMFMediaType* type, const VideoMode& mode) {
    if (initializedFor_ == &mode)
        return S_OK;
    if (!Allocator()) {
        if (HRESULT hr =
                MFCreateVideoSampleAllocatorEx(IID_IMFVideoSampleAllocatorEx, pool_.PutVoid());
            FAILED(hr)) {
            return hr;
        }
    }
    // Without attributes or a device manager the samples are in system memory.
    const HRESULT hr =
        pool_ ? pool_->InitializeSampleAllocatorEx(kInitialSamples, kMaximumSamples, nullptr, type)
              : capturePool_->InitializeCaptureSampleAllocator(LayoutOf(mode).packedLength, 0, 0,
                                                               kMaximumSamples, nullptr, type);
    if (FAILED(hr))
        return hr;
    initializedFor_ = &mode;
    return S_OK;
}

HRESULT SampleAllocation::Allocate(const SampleLayout& layout, ComPtr<IMFSample>* sample,
                                   ComPtr<IMFMediaBuffer>* buffer) {
    IMFVideoSampleAllocator* allocator = Allocator();
    if (!allocator || !initializedFor_)
        return MF_E_NOT_INITIALIZED;
    ComPtr<IMFSample> made;
    HRESULT hr = allocator->AllocateSample(made.Put());
    if (hr == MF_E_SAMPLEALLOCATOR_EMPTY) {
        // Consumers hold the whole pool: this one sample is made outside it.
        if (hr = MFCreateSample(made.Put()); FAILED(hr))
            return hr;
        if (hr = MFCreate2DMediaBuffer(layout.width, layout.height, layout.fourCc, FALSE,
                                       buffer->Put());
            FAILED(hr)) {
            return hr;
        }
        if (hr = made->AddBuffer(buffer->Get()); FAILED(hr))
            return hr;
        *sample = std::move(made);
        return S_OK;
    }
    if (FAILED(hr))
        return hr;
    if (!made)
        return E_UNEXPECTED;
    if (hr = made->GetBufferByIndex(0, buffer->Put()); FAILED(hr))
        return hr;
    *sample = std::move(made);
    return S_OK;
}

}  // namespace velmora::kest::camera
