#include "pipeline/kest_camera_stream.h"

#include <new>

#include "pipeline/due_request_callback.h"
#include "pipeline/event_generator.h"
#include "pipeline/kest_camera_source.h"

namespace velmora::kest::camera {

HRESULT KestCameraStream::Create(KestCameraSource* source, IMFStreamDescriptor* streamDescriptor,
                                 std::uint32_t camera, UINT32 attributeSize,
                                 ComPtr<KestCameraStream>* stream) noexcept {
    auto made = ComPtr<KestCameraStream>::Adopt(
        new (std::nothrow) KestCameraStream(source, streamDescriptor, camera));
    if (!made)
        return E_OUTOFMEMORY;
    if (FAILED(MFCreateEventQueue(made->eventQueue.Put())))
        return E_FAIL;  // the source's answer, whatever the queue's reason
    if (HRESULT hr = MFCreateAttributes(made->innerStore.Put(), attributeSize); FAILED(hr))
        return hr;
    *stream = std::move(made);
    return S_OK;
}

KestCameraStream::KestCameraStream(KestCameraSource* source, IMFStreamDescriptor* streamDescriptor,
                                   std::uint32_t camera)
    : source(source), streamDescriptor(streamDescriptor), delivery(camera) {}

KestCameraStream::~KestCameraStream() = default;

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
    const MFTIME now = MFGetSystemTime();
    switch (pacer.Admit(now)) {
        case RequestPacer::Admission::Now:
            return AnswerRequest(pToken);
        case RequestPacer::Admission::TooMany:
            return MF_E_NOTACCEPTING;
        case RequestPacer::Admission::Later:
            break;
    }
    ComPtr<IMFAsyncCallback> onDue;
    if (pacer.NeedsItem()) {
        if (HRESULT hr = CreateDueRequestCallback(this, pacer.Generation(), &onDue); FAILED(hr))
            return hr;
    }
    return pacer.Keep(pToken, now, onDue.Get());
}

void KestCameraStream::AnswerDueRequest(std::uint64_t generation, IMFAsyncCallback* onDue) {
    std::lock_guard lock(mutex);
    ComPtr<IUnknown> token;
    if (isShutDown || !isActive || !pacer.TakeDue(generation, &token))
        return;
    // A request that fails here goes unanswered, as one answered at once would.
    AnswerRequest(token.Get());
    // Without a timer the rest are answered now rather than never.
    while (FAILED(pacer.ScheduleNext(MFGetSystemTime(), onDue)) &&
           pacer.TakeDue(generation, &token)) {
        AnswerRequest(token.Get());
    }
}

HRESULT KestCameraStream::AnswerRequest(IUnknown* token) {
    ComPtr<IMFSample> sample;
    HRESULT hr = delivery.MakeSample(streamDescriptor.Get(), &sample);
    if (FAILED(hr))
        return hr;
    if (token) {
        hr = sample->SetUnknown(MFSampleExtension_Token, token);
        if (FAILED(hr))
            return hr;
    }
    hr = eventQueue->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, sample.Get());
    if (SUCCEEDED(hr))
        pacer.NoteDelivery(sample.Get());
    return hr;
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
    pacer.Clear();
    return eventQueue->QueueEventParamVar(MEStreamStopped, GUID_NULL, S_OK, nullptr);
}

ComPtr<IMFMediaEventQueue> KestCameraStream::MarkShutDown() {
    if (isShutDown)
        return nullptr;
    isShutDown = true;
    isActive = false;  // the timer is not told: it is never asked again
    pacer.Clear();
    source = nullptr;
    return eventQueue;
}

}  // namespace velmora::kest::camera
