/*
 * Stands between a caller and the platform's sample allocator, noting what is asked for and what
 * comes back. Two COM classes differ in the interface they answer as, and both pass initialization
 * and allocation to one shared base that holds the platform allocator and the record.
 * Initialization also works out the buffer length that plain samples use, so it has to come before
 * their allocation. The record is a member of the proxy, so a pointer to it is good only while
 * someone holds a reference to that proxy.
 */
#include "tests/pipeline/counting_allocator.h"

#include <algorithm>
#include <new>

#include "pipeline/video_format.h"
#include "pipeline/video_media_type.h"
#include "platform/com_object.h"

namespace velmora::kest::camera::testing {

bool AllocatorRecord::HandedOut(IUnknown* sample) const {
    // COM promises one IUnknown pointer per object, whichever interface it is asked through, so
    // identities are compared rather than the pointers passed in. A null sample counts as not
    // handed out.
    ComPtr<IUnknown> identity;
    if (!sample || FAILED(sample->QueryInterface(IID_IUnknown, identity.PutVoid())))
        return false;
    return std::find(handedOut.begin(), handedOut.end(), identity.Get()) != handedOut.end();
}

namespace {

// What both kinds of proxy do, whichever interface they answer as.
class Forwarder {
  public:
    HRESULT Initialize(DWORD initial, DWORD maximum, IMFAttributes* attributes,
                       IMFMediaType* type) {
        AllocatorRecord::Initialization made;
        if (type) {
            type->GetGUID(MF_MT_SUBTYPE, &made.subtype);
            UINT64 size = 0;
            type->GetUINT64(MF_MT_FRAME_SIZE, &size);
            // The attribute packs the width in the high 32 bits and the height in the low ones:
            // 0x0000078000000438 gives 1920 by 1080.
            made.width = static_cast<UINT32>(size >> 32);
            made.height = static_cast<UINT32>(size);
            const VideoMode* mode = nullptr;
            packedLength_ =
                SUCCEEDED(FindVideoMode(type, &mode)) ? LayoutOf(*mode).packedLength : 0;
        }
        made.maximumSamples = maximum;
        // Recorded before the platform is called, so an initialization that it refuses is in the
        // list too.
        record_.initializations.push_back(made);
        return platform_->InitializeSampleAllocatorEx(initial, maximum, attributes, type);
    }

    HRESULT Allocate(IMFSample** sample) {
        // Counts calls, not successes: an empty or failed answer raises it as well.
        ++record_.allocations;
        HRESULT hr = buffers_ == AllocatedBuffers::Platform ? platform_->AllocateSample(sample)
                                                            : PlainSample(sample);
        if (hr == MF_E_SAMPLEALLOCATOR_EMPTY)
            ++record_.emptyAnswers;
        if (SUCCEEDED(hr) && sample && *sample) {
            ComPtr<IUnknown> identity;
            // A pool gives the same sample out again after its release, so an identity is added
            // once: three allocations served by two samples leave two entries.
            if (SUCCEEDED((*sample)->QueryInterface(IID_IUnknown, identity.PutVoid())) &&
                !record_.HandedOut(identity.Get())) {
                // No reference is kept, because holding one would stop a pooled sample from
                // returning to its allocator.
                record_.handedOut.push_back(identity.Get());
            }
        }
        return hr;
    }

    // Each step runs only if the one before succeeded, and `*sample` is written only at the end.
    // The caller gets one reference and the proxy keeps another.
    HRESULT PlainSample(IMFSample** sample) {
        ComPtr<IMFSample> made;
        ComPtr<IMFMediaBuffer> buffer;
        const DWORD length =
            buffers_ == AllocatedBuffers::TooShort ? packedLength_ - 1 : packedLength_;
        HRESULT hr = MFCreateSample(made.Put());
        if (SUCCEEDED(hr))
            hr = MFCreateMemoryBuffer(length, buffer.Put());
        if (SUCCEEDED(hr))
            hr = made->AddBuffer(buffer.Get());
        if (FAILED(hr))
            return hr;
        // Kept alive with the proxy, so that its address names it alone.
        plainSamples_.push_back(made);
        *sample = made.Detach();
        return S_OK;
    }

    ComPtr<IMFVideoSampleAllocatorEx> platform_;
    AllocatedBuffers buffers_ = AllocatedBuffers::Platform;
    AllocatorRecord record_;
    DWORD packedLength_ = 0;
    // Grows by one with each plain sample; these are never reused and live until the proxy goes.
    std::vector<ComPtr<IMFSample>> plainSamples_;
};

class ExProxy final
    : public Forwarder,
      public ComObject<ExProxy,
                       Implements<IMFVideoSampleAllocatorEx, IID_IUnknown,
                                  IID_IMFVideoSampleAllocator, IID_IMFVideoSampleAllocatorEx>> {
  public:
    HRESULT STDMETHODCALLTYPE SetDirectXManager(IUnknown* manager) override {
        return platform_->SetDirectXManager(manager);
    }
    HRESULT STDMETHODCALLTYPE UninitializeSampleAllocator() override {
        return platform_->UninitializeSampleAllocator();
    }
    HRESULT STDMETHODCALLTYPE InitializeSampleAllocator(DWORD requested,
                                                        IMFMediaType* type) override {
        // The single count serves as both initial and maximum: a request for 4 becomes 4 and 4,
        // without attributes.
        return Initialize(requested, requested, nullptr, type);
    }
    HRESULT STDMETHODCALLTYPE AllocateSample(IMFSample** sample) override {
        return Allocate(sample);
    }
    HRESULT STDMETHODCALLTYPE InitializeSampleAllocatorEx(DWORD initial, DWORD maximum,
                                                          IMFAttributes* attributes,
                                                          IMFMediaType* type) override {
        return Initialize(initial, maximum, attributes, type);
    }
};

class CaptureProxy final
    : public Forwarder,
      public ComObject<CaptureProxy, Implements<IMFVideoCaptureSampleAllocator, IID_IUnknown,
                                                IID_IMFVideoSampleAllocator,
                                                IID_IMFVideoCaptureSampleAllocator>> {
  public:
    HRESULT STDMETHODCALLTYPE SetDirectXManager(IUnknown* manager) override {
        return platform_->SetDirectXManager(manager);
    }
    HRESULT STDMETHODCALLTYPE UninitializeSampleAllocator() override {
        return platform_->UninitializeSampleAllocator();
    }
    HRESULT STDMETHODCALLTYPE InitializeSampleAllocator(DWORD requested,
                                                        IMFMediaType* type) override {
        return Initialize(requested, requested, nullptr, type);
    }
    HRESULT STDMETHODCALLTYPE AllocateSample(IMFSample** sample) override {
        return Allocate(sample);
    }
    // The sizes are the type's own for an uncompressed type: only the count is passed on.
    HRESULT STDMETHODCALLTYPE InitializeCaptureSampleAllocator(DWORD, DWORD, DWORD,
                                                               DWORD minimumSamples,
                                                               IMFAttributes* attributes,
                                                               IMFMediaType* type) override {
        // The record's `maximumSamples` therefore holds the minimum asked for here.
        return Initialize(minimumSamples, minimumSamples, attributes, type);
    }
};

template <class Proxy>
ComPtr<IUnknown> MakeProxy(AllocatedBuffers buffers, AllocatorRecord** record) {
    auto proxy = ComPtr<Proxy>::Adopt(new (std::nothrow) Proxy);
    // On failure `*record` is left unwritten, so the returned pointer must be checked first.
    if (!proxy || FAILED(MFCreateVideoSampleAllocatorEx(IID_IMFVideoSampleAllocatorEx,
                                                        proxy->platform_.PutVoid()))) {
        return nullptr;
    }
    proxy->buffers_ = buffers;
    *record = &proxy->record_;
    // The local proxy reference ends on return, leaving the caller's as the one that keeps proxy
    // and record alive.
    ComPtr<IUnknown> unknown;
    proxy->QueryInterface(IID_IUnknown, unknown.PutVoid());
    return unknown;
}

}  // namespace

ComPtr<IUnknown> CountingAllocator::Create(AllocatorKind kind, AllocatedBuffers buffers,
                                           AllocatorRecord** record) {
    return kind == AllocatorKind::SampleAllocatorEx ? MakeProxy<ExProxy>(buffers, record)
                                                    : MakeProxy<CaptureProxy>(buffers, record);
}

}  // namespace velmora::kest::camera::testing
