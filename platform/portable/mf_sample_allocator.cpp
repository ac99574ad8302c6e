#include "platform/portable/mf_sample_allocator.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/com_object.h"
#include "platform/com_ptr.h"
#include "platform/portable/fault_injection.h"
#include "platform/portable/mf_2d_buffer.h"
#include "platform/portable/mf_errors.h"
#include "platform/portable/mf_guids.h"
#include "platform/portable/pooled_sample.h"

namespace velmora::kest::portable {
namespace {

// The picture every sample of a pool holds, as MFCreate2DMediaBuffer takes it.
struct PictureFormat {
    DWORD width = 0;
    DWORD height = 0;
    DWORD fourCc = 0;
};

// Video subtypes are a FourCC (or a Direct3D format number) in the base video GUID.
HRESULT FormatOf(IMFMediaType* type, PictureFormat* format) {
    GUID subtype{};
    if (HRESULT hr = type->GetGUID(MF_MT_SUBTYPE, &subtype); FAILED(hr))
        return hr;
    GUID base = MFVideoFormat_NV12;
    base.Data1 = subtype.Data1;
    if (!IsEqualGUID(subtype, base))
        return MF_E_INVALIDMEDIATYPE;
    UINT64 size = 0;
    if (HRESULT hr = type->GetUINT64(MF_MT_FRAME_SIZE, &size); FAILED(hr))
        return hr;
    format->width = static_cast<DWORD>(size >> 32);
    format->height = static_cast<DWORD>(size);
    format->fourCc = subtype.Data1;
    return S_OK;
}

using Samples = std::vector<ComPtr<IMFSample>>;

// The samples of one allocator. The pool holds one reference to every sample it made for
// its current format: in `free_` while no one else holds it, and otherwise as the sample's
// own way home, which Returned takes back. Samples hold the pool, so a sample still out
// after its allocator has gone comes back safely and is let go.
class SamplePool final : public SampleHome, public std::enable_shared_from_this<SamplePool> {
  public:
    HRESULT Initialize(DWORD initial, DWORD maximum, IMFMediaType* type) {
        PictureFormat format;
        if (HRESULT hr = FormatOf(type, &format); FAILED(hr))
            return hr;
        Samples dropped;  // both released after the lock
        Samples unfinished;
        std::lock_guard lock(mutex_);
        DropSamples(&dropped);
        try {
            free_.reserve(maximum);  // so that a sample's return never allocates
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        format_ = format;
        maximum_ = maximum;
        initialized_ = true;
        while (made_ < initial) {
            ComPtr<IMFSample> sample;
            if (HRESULT hr = MakeSample(sample.Put()); FAILED(hr)) {
                DropSamples(&unfinished);
                return hr;
            }
            free_.push_back(std::move(sample));
        }
        return S_OK;
    }

    void Uninitialize() {
        Samples dropped;  // released after the lock
        std::lock_guard lock(mutex_);
        DropSamples(&dropped);
    }

    HRESULT Allocate(IMFSample** out) {
        std::lock_guard lock(mutex_);
        if (!initialized_)
            return MF_E_NOT_INITIALIZED;
        ComPtr<IMFSample> sample;
        if (!free_.empty()) {
            sample = std::move(free_.back());
            free_.pop_back();
        } else if (made_ < maximum_) {
            if (HRESULT hr = MakeSample(sample.Put()); FAILED(hr))
                return hr;
        } else {
            return MF_E_SAMPLEALLOCATOR_EMPTY;
        }
        sample.CopyTo(out);
        // The pool's own reference goes out with the sample: releasing it here would send
        // the sample home at once. Returned takes it back.
        [[maybe_unused]] IMFSample* wayHome = sample.Detach();
        return S_OK;
    }

    void SetCallback(IMFVideoSampleAllocatorNotify* notify) {
        ComPtr<IMFVideoSampleAllocatorNotify> replaced(notify);  // the old one, after the lock
        std::lock_guard lock(mutex_);
        notify_.Swap(replaced);
    }

    LONG FreeCount() {
        std::lock_guard lock(mutex_);
        return static_cast<LONG>(free_.size());
    }

    void Returned(IMFSample* sample, std::uint64_t generation) noexcept override {
        ComPtr<IMFSample> home = ComPtr<IMFSample>::Adopt(sample);  // released after the lock
        ComPtr<IMFVideoSampleAllocatorNotify> notify;
        {
            std::lock_guard lock(mutex_);
            // A sample made for a format the pool no longer has goes.
            if (!initialized_ || generation != generation_)
                return;
            free_.push_back(std::move(home));  // within the reserved capacity
            notify = notify_;
        }
        if (notify)
            notify->NotifyRelease();
    }

  private:
    // Forgets the current format: free samples go into `dropped`, which must be empty, and
    // those still out no longer come back.
    void DropSamples(Samples* dropped) {
        dropped->swap(free_);
        ++generation_;
        made_ = 0;
        maximum_ = 0;
        initialized_ = false;
    }

    // A sample of the current format with one 2D buffer, whose one reference is the pool's.
    HRESULT MakeSample(IMFSample** out) {
        ComPtr<IMFSample> sample;
        if (HRESULT hr = CreatePooledSample(shared_from_this(), generation_, sample.Put());
            FAILED(hr)) {
            return hr;
        }
        ComPtr<IMFMediaBuffer> buffer;
        if (HRESULT hr = MFCreate2DMediaBuffer(format_.width, format_.height, format_.fourCc, FALSE,
                                               buffer.Put());
            FAILED(hr)) {
            return hr;
        }
        if (HRESULT hr = sample->AddBuffer(buffer.Get()); FAILED(hr))
            return hr;
        ++made_;
        *out = sample.Detach();
        return S_OK;
    }

    std::mutex mutex_;
    bool initialized_ = false;
    // Counts formats, so that samples made for an earlier one are known when they return.
    std::uint64_t generation_ = 0;
    PictureFormat format_;
    DWORD maximum_ = 0;
    DWORD made_ = 0;  // of the current format, free or out
    Samples free_;
    ComPtr<IMFVideoSampleAllocatorNotify> notify_;
};

// A system-memory allocator: the capture pipeline's interface takes the same pool.
class SampleAllocator final
    : public ComObject<
          SampleAllocator,
          Implements<IMFVideoSampleAllocatorEx, IID_IUnknown, IID_IMFVideoSampleAllocator,
                     IID_IMFVideoSampleAllocatorEx>,
          Implements<IMFVideoSampleAllocatorCallback, IID_IMFVideoSampleAllocatorCallback>,
          Implements<IMFVideoCaptureSampleAllocator, IID_IMFVideoCaptureSampleAllocator>> {
  public:
    explicit SampleAllocator(std::shared_ptr<SamplePool> pool) : pool_(std::move(pool)) {}

    // IMFVideoSampleAllocator
    // Samples here are in system memory; there is no Direct3D device to take.
    HRESULT STDMETHODCALLTYPE SetDirectXManager(IUnknown* pManager) override {
        return pManager ? E_NOINTERFACE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE UninitializeSampleAllocator() override {
        pool_->Uninitialize();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InitializeSampleAllocator(DWORD cRequestedFrames,
                                                        IMFMediaType* pMediaType) override {
        if (!pMediaType)
            return E_POINTER;
        if (HRESULT hr = InjectedFault("IMFVideoSampleAllocator::InitializeSampleAllocator");
            FAILED(hr)) {
            return hr;
        }
        if (cRequestedFrames == 0)
            return E_INVALIDARG;
        return pool_->Initialize(cRequestedFrames, cRequestedFrames, pMediaType);
    }
    HRESULT STDMETHODCALLTYPE AllocateSample(IMFSample** ppSample) override {
        if (!ppSample)
            return E_POINTER;
        *ppSample = nullptr;
        if (HRESULT hr = InjectedFault("IMFVideoSampleAllocator::AllocateSample"); FAILED(hr))
            return hr;
        return pool_->Allocate(ppSample);
    }

    // IMFVideoSampleAllocatorEx
    HRESULT STDMETHODCALLTYPE InitializeSampleAllocatorEx(DWORD cInitialSamples,
                                                          DWORD cMaximumSamples,
                                                          IMFAttributes* /*pAttributes*/,
                                                          IMFMediaType* pMediaType) override {
        if (!pMediaType)
            return E_POINTER;
        if (cInitialSamples > cMaximumSamples)
            return E_INVALIDARG;
        if (HRESULT hr = InjectedFault("IMFVideoSampleAllocatorEx::InitializeSampleAllocatorEx");
            FAILED(hr)) {
            return hr;
        }
        // A pool always starts with a sample, as the platform's does.
        const DWORD initial = cInitialSamples ? cInitialSamples : 1;
        return pool_->Initialize(initial, cMaximumSamples > initial ? cMaximumSamples : initial,
                                 pMediaType);
    }

    // IMFVideoCaptureSampleAllocator: the samples are pictures of the type, so only sizes
    // that such a picture meets are taken.
    HRESULT STDMETHODCALLTYPE InitializeCaptureSampleAllocator(
        DWORD cbSampleSize, DWORD cbCaptureMetadataSize, DWORD cbAlignment, DWORD cMinimumSamples,
        IMFAttributes* /*pAttributes*/, IMFMediaType* pMediaType) override {
        if (!pMediaType)
            return E_POINTER;
        if (cbCaptureMetadataSize != 0 || cbAlignment > kBufferAlignment ||
            (cbAlignment & (cbAlignment - 1)) != 0) {
            return E_INVALIDARG;
        }
        if (HRESULT hr =
                InjectedFault("IMFVideoCaptureSampleAllocator::InitializeCaptureSampleAllocator");
            FAILED(hr)) {
            return hr;
        }
        if (cbSampleSize != 0) {
            if (HRESULT hr = CheckSampleSize(cbSampleSize, pMediaType); FAILED(hr))
                return hr;
        }
        const DWORD count = cMinimumSamples ? cMinimumSamples : 1;
        return pool_->Initialize(count, count, pMediaType);
    }

    // IMFVideoSampleAllocatorCallback
    HRESULT STDMETHODCALLTYPE SetCallback(IMFVideoSampleAllocatorNotify* pNotify) override {
        pool_->SetCallback(pNotify);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFreeSampleCount(LONG* plSamples) override {
        if (!plSamples)
            return E_POINTER;
        *plSamples = pool_->FreeCount();
        return S_OK;
    }

  private:
    // Every buffer's memory starts at least this aligned.
    static constexpr DWORD kBufferAlignment = 16;

    friend ComObject;
    // The free samples hold the pool; letting them go here ends it once the samples still
    // out have come back.
    ~SampleAllocator() {
        pool_->SetCallback(nullptr);
        pool_->Uninitialize();
    }

    // A requested sample size larger than one picture of the type cannot be met.
    static HRESULT CheckSampleSize(DWORD size, IMFMediaType* type) {
        PictureFormat format;
        if (HRESULT hr = FormatOf(type, &format); FAILED(hr))
            return hr;
        ComPtr<IMFMediaBuffer> probe;
        if (HRESULT hr = MFCreate2DMediaBuffer(format.width, format.height, format.fourCc, FALSE,
                                               probe.Put());
            FAILED(hr)) {
            return hr;
        }
        DWORD length = 0;
        if (HRESULT hr = probe->GetMaxLength(&length); FAILED(hr))
            return hr;
        return size > length ? E_INVALIDARG : S_OK;
    }

    const std::shared_ptr<SamplePool> pool_;
};

}  // namespace
}  // namespace velmora::kest::portable

extern "C" HRESULT MFCreateVideoSampleAllocatorEx(REFIID riid, void** ppSampleAllocator) {
    using namespace velmora::kest;
    using namespace velmora::kest::portable;
    if (!ppSampleAllocator)
        return E_POINTER;
    *ppSampleAllocator = nullptr;
    if (HRESULT hr = InjectedFault("MFCreateVideoSampleAllocatorEx"); FAILED(hr))
        return hr;
    std::shared_ptr<SamplePool> pool;
    try {
        pool = std::make_shared<SamplePool>();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    auto* made = new (std::nothrow) SampleAllocator(std::move(pool));
    if (!made)
        return E_OUTOFMEMORY;
    ComPtr<IMFVideoSampleAllocatorEx> allocator =
        ComPtr<IMFVideoSampleAllocatorEx>::Adopt(static_cast<IMFVideoSampleAllocatorEx*>(made));
    return allocator->QueryInterface(riid, ppSampleAllocator);
}
