#include "pipeline/kest_camera_stream.h"

#include <new>

#include "pipeline/event_generator.h"
#include "pipeline/kest_camera_source.h"

namespace velmora::kest::camera {

KestCameraStream* KestCameraStream::Create(KestCameraSource* source,
                                           IMFStreamDescriptor* streamDescriptor) noexcept {
    return new (std::nothrow) KestCameraStream(source, streamDescriptor);
}

KestCameraStream::KestCameraStream(KestCameraSource* source, IMFStreamDescriptor* streamDescriptor)
    : source(source), streamDescriptor(streamDescriptor) {
    // Last, and not reported: the source finds the queue missing and refuses to go on.
    if (FAILED(MFCreateEventQueue(eventQueue.Put())))
        eventQueue = nullptr;
}

KestCameraStream::~KestCameraStream() = default;

HRESULT KestCameraStream::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMFMediaEventGenerator) ||
        IsEqualIID(riid, IID_IMFMediaStream) || IsEqualIID(riid, IID_IMFMediaStream2)) {
        *ppv = static_cast<IMFMediaStream2*>(this);
    } else if (IsEqualIID(riid, IID_IKsControl)) {
        *ppv = static_cast<IKsControl*>(this);
    } else if (IsEqualIID(riid, IID_IMFAttributes)) {
        *ppv = static_cast<AttributeStore<IMFAttributes>*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG KestCameraStream::AddRef() {
    return refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG KestCameraStream::Release() {
    const ULONG count = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0)
        delete this;
    return count;
}

HRESULT KestCameraStream::GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) {
    return Events().GetEvent(dwFlags, ppEvent);
}

HRESULT KestCameraStream::BeginGetEvent(IMFAsyncCallback* pCallback, IUnknown* punkState) {
    return Events().BeginGetEvent(pCallback, punkState);
}

HRESULT KestCameraStream::EndGetEvent(IMFAsyncResult* pResult, IMFMediaEvent** ppEvent) {
    return Events().EndGetEvent(pResult, ppEvent);
}

HRESULT KestCameraStream::QueueEvent(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                                     const PROPVARIANT* pvValue) {
    return Events().QueueEvent(met, guidExtendedType, hrStatus, pvValue);
}

HRESULT KestCameraStream::GetMediaSource(IMFMediaSource** ppMediaSource) {
    if (!ppMediaSource)
        return E_POINTER;
    std::lock_guard lock(mutex);
    if (isShutDown)
        return MF_E_SHUTDOWN;
    // A source on its way to destruction (count already 0) no longer counts as there.
    if (!source || !source->TryAddRefFromStream())
        return MF_E_SHUTDOWN;
    *ppMediaSource = source->PrimaryInterface();
    return S_OK;
}

HRESULT KestCameraStream::RequestSample(IUnknown* pToken) {
    std::lock_guard lock(mutex);
    if (isShutDown)
        return MF_E_SHUTDOWN;
    if (!isActive)
        return MF_E_INVALIDREQUEST;
    ComPtr<IMFSample> sample;
    HRESULT hr = delivery.MakeSample(streamDescriptor.Get(), &sample);
    if (FAILED(hr))
        return hr;
    if (pToken) {
        hr = sample->SetUnknown(MFSampleExtension_Token, pToken);
        if (FAILED(hr))
            return hr;
    }
    return eventQueue->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, sample.Get());
}

HRESULT KestCameraStream::GetStreamDescriptor(IMFStreamDescriptor** ppStreamDescriptor) {
    if (!ppStreamDescriptor)
        return E_POINTER;
    std::lock_guard lock(mutex);
    if (isShutDown)
        return MF_E_SHUTDOWN;
    streamDescriptor.CopyTo(ppStreamDescriptor);
    return S_OK;
}

HRESULT KestCameraStream::SetStreamState(MF_STREAM_STATE value) {
    std::lock_guard lock(mutex);
    if (isShutDown)
        return MF_E_SHUTDOWN;
    switch (value) {
        case MF_STREAM_STATE_STOPPED:
        case MF_STREAM_STATE_PAUSED:  // a live camera cannot pause: a pause is a stop
            return StopStreaming();
        case MF_STREAM_STATE_RUNNING:
            return StartStreaming();
        default:
            return MF_E_INVALID_STATE_TRANSITION;
    }
}

HRESULT KestCameraStream::GetStreamState(MF_STREAM_STATE* value) {
    if (!value)
        return E_POINTER;
    std::lock_guard lock(mutex);
    if (isShutDown)
        return MF_E_SHUTDOWN;
    *value = isActive ? MF_STREAM_STATE_RUNNING : MF_STREAM_STATE_STOPPED;
    return S_OK;
}

HRESULT KestCameraStream::KsProperty(PKSPROPERTY, ULONG, LPVOID, ULONG, ULONG* BytesReturned) {
    return AnswerNoKsItem(BytesReturned);
}

HRESULT KestCameraStream::KsMethod(PKSMETHOD, ULONG, LPVOID, ULONG, ULONG* BytesReturned) {
    return AnswerNoKsItem(BytesReturned);
}

HRESULT KestCameraStream::KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG* BytesReturned) {
    return AnswerNoKsItem(BytesReturned);
}

HRESULT KestCameraStream::CreateAttributeStore(UINT32 initialSize) {
    innerStore = nullptr;
    return MFCreateAttributes(innerStore.Put(), initialSize);
}

HRESULT KestCameraStream::StartStreaming() {
    if (isShutDown)
        return MF_E_SHUTDOWN;
    if (isActive)
        return S_OK;
    if (!delivery.Start())
        return E_OUTOFMEMORY;  // still stopped; nothing queued
    isActive = true;
    return eventQueue->QueueEventParamVar(MEStreamStarted, GUID_NULL, S_OK, nullptr);
}

HRESULT KestCameraStream::StopStreaming() {
    if (isShutDown)
        return MF_E_SHUTDOWN;
    if (isActive) {
        isActive = false;
        delivery.Stop();
    }
    return eventQueue->QueueEventParamVar(MEStreamStopped, GUID_NULL, S_OK, nullptr);
}

ComPtr<IMFMediaEventQueue> KestCameraStream::MarkShutDown() {
    if (isShutDown)
        return nullptr;
    isShutDown = true;
    isActive = false;  // the timer is not told: it is never asked again
    source = nullptr;
    return eventQueue;
}

}  // namespace velmora::kest::camera
