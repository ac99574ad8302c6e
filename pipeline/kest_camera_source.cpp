#include "pipeline/kest_camera_source.h"

#include <new>

#include "pipeline/event_generator.h"
#include "pipeline/kest_camera_stream.h"

namespace velmora::kest::camera {

KestCameraSource* KestCameraSource::Create() noexcept {
    return new (std::nothrow) KestCameraSource;
}

KestCameraSource::KestCameraSource() {
    // Not reported here: Initialize finds the queue missing and refuses.
    if (FAILED(MFCreateEventQueue(eventQueue.Put())))
        eventQueue = nullptr;
}

KestCameraSource::~KestCameraSource() {
    // A stream that outlives its source must not reach it any more.
    if (stream) {
        std::lock_guard lock(stream->Mutex());
        stream->ForgetSource();
    }
    stream = nullptr;
    presentationDescriptor = nullptr;
    eventQueue = nullptr;
}

HRESULT KestCameraSource::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMFMediaEventGenerator) ||
        IsEqualIID(riid, IID_IMFMediaSource) || IsEqualIID(riid, IID_IMFMediaSourceEx)) {
        *ppv = static_cast<IMFMediaSourceEx*>(this);
    } else if (IsEqualIID(riid, IID_IMFGetService)) {
        *ppv = static_cast<IMFGetService*>(this);
    } else if (IsEqualIID(riid, IID_IKsControl)) {
        *ppv = static_cast<IKsControl*>(this);
    } else if (IsEqualIID(riid, IID_IMFSampleAllocatorControl)) {
        *ppv = static_cast<IMFSampleAllocatorControl*>(this);
    } else if (IsEqualIID(riid, IID_IMFAttributes)) {
        *ppv = static_cast<AttributeStore<IMFAttributes>*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG KestCameraSource::AddRef() {
    return refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG KestCameraSource::Release() {
    const ULONG count = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0)
        delete this;
    return count;
}

HRESULT KestCameraSource::GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) {
    return Events().GetEvent(dwFlags, ppEvent);
}

HRESULT KestCameraSource::BeginGetEvent(IMFAsyncCallback* pCallback, IUnknown* punkState) {
    return Events().BeginGetEvent(pCallback, punkState);
}

HRESULT KestCameraSource::EndGetEvent(IMFAsyncResult* pResult, IMFMediaEvent** ppEvent) {
    return Events().EndGetEvent(pResult, ppEvent);
}

HRESULT KestCameraSource::QueueEvent(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                                     const PROPVARIANT* pvValue) {
    return Events().QueueEvent(met, guidExtendedType, hrStatus, pvValue);
}

HRESULT KestCameraSource::GetCharacteristics(DWORD* pdwCharacteristics) {
    if (!pdwCharacteristics)
        return E_POINTER;
    std::lock_guard lock(mutex);
    if (isShutDown)
        return MF_E_SHUTDOWN;
    *pdwCharacteristics = MFMEDIASOURCE_IS_LIVE;
    return S_OK;
}

HRESULT KestCameraSource::CreatePresentationDescriptor(
    IMFPresentationDescriptor** ppPresentationDescriptor) {
    if (!ppPresentationDescriptor)
        return E_POINTER;
    std::lock_guard lock(mutex);
    if (isShutDown)
        return MF_E_SHUTDOWN;
    if (!presentationDescriptor)
        return E_UNEXPECTED;
    // Callers get their own copy; the source's descriptor is never handed out.
    return presentationDescriptor->Clone(ppPresentationDescriptor);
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
        std::lock_guard lock(mutex);
        if (isShutDown)
            return MF_E_SHUTDOWN;
        if (!stream)
            return E_UNEXPECTED;
        startedStream = stream;

        // A live source: the start position is never read, and the one stream is started
        // whatever the descriptor selects.
        PROPVARIANT startTime;
        PropVariantInit(&startTime);
        startTime.vt = VT_I8;
        startTime.hVal.QuadPart = MFGetSystemTime();

        const MediaEventType announcement = streamAnnounced ? MEUpdatedStream : MENewStream;
        streamAnnounced = true;
        // The source's own queueing failures are not reported: only the stream's result is.
        eventQueue->QueueEventParamUnk(announcement, GUID_NULL, S_OK,
                                       static_cast<IMFMediaStream2*>(startedStream.Get()));
        eventQueue->QueueEventParamVar(MESourceStarted, GUID_NULL, S_OK, &startTime);
        PropVariantClear(&startTime);
    }
    // The source's mutex is released before the stream's is taken: never both at once.
    std::lock_guard streamLock(startedStream->Mutex());
    return startedStream->StartStreaming();
}

HRESULT KestCameraSource::Stop() {
    ComPtr<KestCameraStream> stoppedStream;
    {
        std::lock_guard lock(mutex);
        if (isShutDown)
            return MF_E_SHUTDOWN;
        stoppedStream = stream;
        streamAnnounced = false;
        eventQueue->QueueEventParamVar(MESourceStopped, GUID_NULL, S_OK, nullptr);
    }
    if (!stoppedStream)
        return S_OK;
    std::lock_guard streamLock(stoppedStream->Mutex());
    return stoppedStream->StopStreaming();
}

HRESULT KestCameraSource::Pause() {
    std::lock_guard lock(mutex);
    if (isShutDown)
        return MF_E_SHUTDOWN;
    return MF_E_INVALID_STATE_TRANSITION;
}

HRESULT KestCameraSource::Shutdown() {
    ComPtr<KestCameraStream> shutStream;
    ComPtr<IMFMediaEventQueue> sourceQueue;
    {
        std::lock_guard lock(mutex);
        if (isShutDown)
            return MF_E_SHUTDOWN;
        isShutDown = true;
        shutStream = stream;
        sourceQueue = eventQueue;
    }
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
    std::lock_guard lock(mutex);
    return isShutDown;
}

HRESULT KestCameraSource::GetSourceAttributes(IMFAttributes** ppAttributes) {
    if (!ppAttributes)
        return E_POINTER;
    std::lock_guard lock(mutex);
    if (isShutDown)
        return MF_E_SHUTDOWN;
    *ppAttributes = static_cast<AttributeStore<IMFAttributes>*>(this);
    AddRef();
    return S_OK;
}

HRESULT KestCameraSource::GetStreamAttributes(DWORD dwStreamIdentifier,
                                              IMFAttributes** ppAttributes) {
    if (!ppAttributes)
        return E_POINTER;
    std::lock_guard lock(mutex);
    if (isShutDown)
        return MF_E_SHUTDOWN;
    if (dwStreamIdentifier != 0 || !stream)
        return MF_E_INVALIDSTREAMNUMBER;
    return stream->QueryInterface(IID_IMFAttributes, reinterpret_cast<void**>(ppAttributes));
}

HRESULT KestCameraSource::SetD3DManager(IUnknown*) {
    return E_NOTIMPL;
}

HRESULT KestCameraSource::GetService(REFGUID, REFIID, LPVOID* ppvObject) {
    if (ppvObject)
        *ppvObject = nullptr;
    return MF_E_UNSUPPORTED_SERVICE;
}

HRESULT KestCameraSource::KsProperty(PKSPROPERTY, ULONG, LPVOID, ULONG, ULONG* BytesReturned) {
    return AnswerNoKsItem(BytesReturned);
}

HRESULT KestCameraSource::KsMethod(PKSMETHOD, ULONG, LPVOID, ULONG, ULONG* BytesReturned) {
    return AnswerNoKsItem(BytesReturned);
}

HRESULT KestCameraSource::KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG* BytesReturned) {
    return AnswerNoKsItem(BytesReturned);
}

HRESULT KestCameraSource::SetDefaultAllocator(DWORD, IUnknown*) {
    return E_NOTIMPL;
}

HRESULT KestCameraSource::GetAllocatorUsage(DWORD dwOutputStreamID, DWORD* pdwInputStreamID,
                                            MFSampleAllocatorUsage* peUsage) {
    if (!pdwInputStreamID || !peUsage)
        return E_POINTER;
    if (dwOutputStreamID != 0)
        return MF_E_INVALIDSTREAMNUMBER;
    *pdwInputStreamID = 0;
    *peUsage = MFSampleAllocatorUsage_UsesCustomAllocator;
    return S_OK;
}

}  // namespace velmora::kest::camera
