#include "pipeline/kest_camera_source.h"

#include <new>
#include <utility>

#include "channel/camera_channel_name.h"
#include "pipeline/event_generator.h"
#include "pipeline/kest_camera_stream.h"

namespace velmora::kest::camera {
namespace {

// Whether `descriptor` selects the stream of identifier 0, the source's one stream; a
// descriptor that does not list it selects nothing of this source.
HRESULT SelectsOwnStream(IMFPresentationDescriptor* descriptor, bool* selected) {
    *selected = false;
    DWORD count = 0;
    HRESULT hr = descriptor->GetStreamDescriptorCount(&count);
    if (FAILED(hr))
        return hr;
    for (DWORD index = 0; index < count; ++index) {
        BOOL isSelected = FALSE;
        ComPtr<IMFStreamDescriptor> stream;
        hr = descriptor->GetStreamDescriptorByIndex(index, &isSelected, stream.Put());
        if (FAILED(hr))
            return hr;
        DWORD identifier = 0;
        hr = stream->GetStreamIdentifier(&identifier);
        if (FAILED(hr))
            return hr;
        if (identifier == 0) {
            *selected = isSelected != FALSE;
            return S_OK;
        }
    }
    return S_OK;
}

}  // namespace

// The output is nulled before any check, so a caller sees null after every failure.
HRESULT KestCameraSource::Create(IMFAttributes* activator, std::uint32_t camera,
                                 ComPtr<KestCameraSource>* source) {
    *source = nullptr;
    if (!IsCameraNumber(camera))
        return E_INVALIDARG;
    auto made = ComPtr<KestCameraSource>::Adopt(new (std::nothrow) KestCameraSource(camera));
    if (!made)
        return E_OUTOFMEMORY;
    // The platform's code is not passed on: without its queue the source refuses outright.
    HRESULT hr = SUCCEEDED(MFCreateEventQueue(made->eventQueue_.Put())) ? S_OK : E_FAIL;
    if (SUCCEEDED(hr))
        hr = made->Initialize(activator);
    // Shutdown copes with a half-built source: a queue or stream that was never made is null there
    // and is skipped.
    if (FAILED(hr)) {
        // A source with an incomplete description is never handed out.
        made->Shutdown();
        return hr;
    }
    *source = std::move(made);
    return hr;
}

KestCameraSource::KestCameraSource(std::uint32_t camera) : camera_(camera) {}

KestCameraSource::~KestCameraSource() {
    // A stream that outlives its source must not reach it any more.
    if (stream_) {
        // The stream's GetMediaSource reads its back pointer under this same mutex, so it sees
        // either null or a source whose count it can no longer raise. stream_ is released only
        // after this body, so the mutex outlives the guard.
        std::lock_guard lock(stream_->Mutex());
        stream_->ForgetSource();
    }
}

// Live is the only flag reported; leaving out the pause and seek flags agrees with Pause, which
// refuses.
HRESULT KestCameraSource::GetCharacteristics(DWORD* pdwCharacteristics) {
    if (!pdwCharacteristics)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    if (isShutDown_)
        return MF_E_SHUTDOWN;
    *pdwCharacteristics = MFMEDIASOURCE_IS_LIVE;
    return S_OK;
}

HRESULT KestCameraSource::CreatePresentationDescriptor(
    IMFPresentationDescriptor** ppPresentationDescriptor) {
    if (!ppPresentationDescriptor)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    if (isShutDown_)
        return MF_E_SHUTDOWN;
    if (!presentationDescriptor_)
        return E_UNEXPECTED;
    // Callers get their own copy; the source's descriptor is never handed out.
    return presentationDescriptor_->Clone(ppPresentationDescriptor);
}

HRESULT KestCameraSource::Start(IMFPresentationDescriptor* pPresentationDescriptor,
                                const GUID* pguidTimeFormat, const PROPVARIANT*) {
    if (!pPresentationDescriptor)
        return E_INVALIDARG;
    if (pguidTimeFormat && !IsEqualGUID(*pguidTimeFormat, GUID_NULL)) {
        return MF_E_UNSUPPORTED_TIME_FORMAT;
    }
    ComPtr<KestCameraStream> startedStream;
    {
        std::lock_guard lock(mutex_);
        if (isShutDown_)
            return MF_E_SHUTDOWN;
        if (!stream_)
            return E_UNEXPECTED;
        startedStream = stream_;
    }
    // A live source: the start position is never read.
    bool selected = false;
    if (HRESULT hr = SelectsOwnStream(pPresentationDescriptor, &selected); FAILED(hr))
        return hr;

    // The stream is made ready before any event is queued, so a Start that fails queues
    // none. The source's and the stream's mutexes are never held at once.
    {
        std::lock_guard streamLock(startedStream->Mutex());
        const HRESULT hr = selected ? startedStream->Activate() : startedStream->Deactivate();
        if (FAILED(hr))
            return hr;
    }
    {
        std::lock_guard lock(mutex_);
        if (isShutDown_)
            return MF_E_SHUTDOWN;
        streamSelected_ = selected;
        PROPVARIANT startTime;
        PropVariantInit(&startTime);
        startTime.vt = VT_I8;
        startTime.hVal.QuadPart = MFGetSystemTime();
        // The source's own queueing failures are not reported: only the stream's result is.
        if (selected) {
            const MediaEventType announcement = streamAnnounced_ ? MEUpdatedStream : MENewStream;
            streamAnnounced_ = true;
            eventQueue_->QueueEventParamUnk(announcement, GUID_NULL, S_OK,
                                            static_cast<IMFMediaStream2*>(startedStream.Get()));
        }
        eventQueue_->QueueEventParamVar(MESourceStarted, GUID_NULL, S_OK, &startTime);
        PropVariantClear(&startTime);
    }
    if (!selected)
        return S_OK;
    // Every MESourceStarted comes with the selected stream's MEStreamStarted, also while it
    // was running already.
    std::lock_guard streamLock(startedStream->Mutex());
    return startedStream->QueueStarted();
}

HRESULT KestCameraSource::Stop() {
    ComPtr<KestCameraStream> stoppedStream;
    bool selected = false;
    {
        std::lock_guard lock(mutex_);
        if (isShutDown_)
            return MF_E_SHUTDOWN;
        stoppedStream = stream_;
        selected = streamSelected_;
        eventQueue_->QueueEventParamVar(MESourceStopped, GUID_NULL, S_OK, nullptr);
    }
    if (!stoppedStream)
        return S_OK;
    std::lock_guard streamLock(stoppedStream->Mutex());
    // A stream the last Start left out of the presentation gets no event.
    return selected ? stoppedStream->StopStreaming() : stoppedStream->Deactivate();
}

HRESULT KestCameraSource::Pause() {
    std::lock_guard lock(mutex_);
    if (isShutDown_)
        return MF_E_SHUTDOWN;
    // Refused in every state, while the stream's SetStreamState takes a pause as a stop.
    return MF_E_INVALID_STATE_TRANSITION;
}

HRESULT KestCameraSource::Shutdown() {
    ComPtr<KestCameraStream> shutStream;
    ComPtr<IMFMediaEventQueue> sourceQueue;
    {
        std::lock_guard lock(mutex_);
        if (isShutDown_)
            return MF_E_SHUTDOWN;
        isShutDown_ = true;
        shutStream = stream_;
        sourceQueue = eventQueue_;
    }
    CloseStore();
    if (shutStream) {
        ComPtr<IMFMediaEventQueue> streamQueue;
        {
            std::lock_guard streamLock(shutStream->Mutex());
            streamQueue = shutStream->MarkShutDown();
        }
        if (streamQueue)
            streamQueue->Shutdown();
    }
    if (sourceQueue)
        sourceQueue->Shutdown();
    return S_OK;
}

bool KestCameraSource::IsShutDown() {
    std::lock_guard lock(mutex_);
    return isShutDown_;
}

HRESULT KestCameraSource::GetSourceAttributes(IMFAttributes** ppAttributes) {
    if (!ppAttributes)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    if (isShutDown_)
        return MF_E_SHUTDOWN;
    *ppAttributes = static_cast<AttributeStore<IMFAttributes>*>(this);
    // The attribute store is a base of this object, so the caller's reference is a count on the
    // source itself.
    AddRef();
    return S_OK;
}

HRESULT KestCameraSource::GetStreamAttributes(DWORD dwStreamIdentifier,
                                              IMFAttributes** ppAttributes) {
    if (!ppAttributes)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    if (isShutDown_)
        return MF_E_SHUTDOWN;
    if (dwStreamIdentifier != 0 || !stream_)
        return MF_E_INVALIDSTREAMNUMBER;
    // The stream object is its own attribute store: the caller gets the live attributes, and
    // QueryInterface takes the count.
    return stream_->QueryInterface(IID_IMFAttributes, reinterpret_cast<void**>(ppAttributes));
}

HRESULT KestCameraSource::SetD3DManager(IUnknown*) {
    std::lock_guard lock(mutex_);
    if (isShutDown_)
        return MF_E_SHUTDOWN;
    // Samples are made in system memory only.
    return E_NOTIMPL;
}

HRESULT KestCameraSource::GetService(REFGUID, REFIID, LPVOID* ppvObject) {
    if (ppvObject)
        *ppvObject = nullptr;
    std::lock_guard lock(mutex_);
    if (isShutDown_)
        return MF_E_SHUTDOWN;
    return MF_E_UNSUPPORTED_SERVICE;
}

HRESULT KestCameraSource::SetDefaultAllocator(DWORD dwOutputStreamID, IUnknown* pAllocator) {
    if (!pAllocator)
        return E_POINTER;
    ComPtr<KestCameraStream> stream;
    {
        std::lock_guard lock(mutex_);
        if (isShutDown_)
            return MF_E_SHUTDOWN;
        if (dwOutputStreamID != 0 || !stream_)
            return MF_E_INVALIDSTREAMNUMBER;
        stream = stream_;
    }
    // The source's mutex is released before the stream's is taken: never both at once.
    return stream->UseAllocator(pAllocator);
}

HRESULT KestCameraSource::GetAllocatorUsage(DWORD dwOutputStreamID, DWORD* pdwInputStreamID,
                                            MFSampleAllocatorUsage* peUsage) {
    if (!pdwInputStreamID || !peUsage)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    if (isShutDown_)
        return MF_E_SHUTDOWN;
    if (dwOutputStreamID != 0)
        return MF_E_INVALIDSTREAMNUMBER;
    *pdwInputStreamID = 0;
    // Samples in system memory, from the pipeline's allocator, so that the Frame Server need
    // not copy them into its own.
    *peUsage = MFSampleAllocatorUsage_UsesProvidedAllocator;
    return S_OK;
}

}  // namespace velmora::kest::camera
