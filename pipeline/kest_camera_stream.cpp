#include "pipeline/kest_camera_stream.h"

#include <new>

#include "pipeline/due_request_callback.h"
#include "pipeline/event_generator.h"
#include "pipeline/kest_camera_source.h"

namespace velmora::kest::camera {

// The source pointer is stored without a count, since the source owns the stream and a count back
// would keep both alive. The output is written on success only.
HRESULT KestCameraStream::Create(KestCameraSource* source, IMFStreamDescriptor* streamDescriptor,
                                 std::uint32_t camera, UINT32 attributeSize,
                                 ComPtr<KestCameraStream>* stream) noexcept {
    auto made = ComPtr<KestCameraStream>::Adopt(
        new (std::nothrow) KestCameraStream(source, streamDescriptor, camera));
    if (!made)
        return E_OUTOFMEMORY;
    if (FAILED(MFCreateEventQueue(made->eventQueue_.Put())))
        return E_FAIL;  // the source's answer, whatever the queue's reason
    if (HRESULT hr = MFCreateAttributes(made->innerStore_.Put(), attributeSize); FAILED(hr))
        return hr;
    *stream = std::move(made);
    return S_OK;
}

KestCameraStream::KestCameraStream(KestCameraSource* source, IMFStreamDescriptor* streamDescriptor,
                                   std::uint32_t camera)
    : source_(source), streamDescriptor_(streamDescriptor), delivery_(camera) {}

KestCameraStream::~KestCameraStream() = default;

HRESULT KestCameraStream::GetMediaSource(IMFMediaSource** ppMediaSource) {
    if (!ppMediaSource)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    if (isShutDown_)
        return MF_E_SHUTDOWN;
    // A source on its way to destruction (count already 0) no longer counts as there.
    if (!source_ || !source_->TryAddRefFromStream())
        return MF_E_SHUTDOWN;
    *ppMediaSource = source_->PrimaryInterface();
    return S_OK;
}

HRESULT KestCameraStream::RequestSample(IUnknown* pToken) {
    std::lock_guard lock(mutex_);
    if (isShutDown_)
        return MF_E_SHUTDOWN;
    // The one answer a consumer takes for a request that raced a Stop: any other ends its
    // session.
    if (!isActive_)
        return MF_E_MEDIA_SOURCE_WRONGSTATE;
    const MFTIME now = MFGetSystemTime();
    switch (pacer_.Admit(now)) {
        case RequestPacer::Admission::Now:
            return AnswerRequest(pToken);
        case RequestPacer::Admission::TooMany:
            return MF_E_NOTACCEPTING;
        case RequestPacer::Admission::Later:
            break;
    }
    ComPtr<IMFAsyncCallback> onDue;
    if (pacer_.NeedsItem()) {
        if (HRESULT hr = CreateDueRequestCallback(this, pacer_.Generation(), &onDue); FAILED(hr))
            return hr;
    }
    return pacer_.Keep(pToken, now, onDue.Get());
}

void KestCameraStream::AnswerDueRequest(std::uint64_t generation, IMFAsyncCallback* onDue) {
    std::lock_guard lock(mutex_);
    ComPtr<IUnknown> token;
    // TakeDue comes last because it removes the token. The generation check catches an item left
    // from before a stop and restart, when isActive_ is true again.
    if (isShutDown_ || !isActive_ || !pacer_.TakeDue(generation, &token))
        return;
    // A request that fails here goes unanswered, as one answered at once would.
    AnswerRequest(token.Get());
    // Without a timer the rest are answered now rather than never.
    while (FAILED(pacer_.ScheduleNext(MFGetSystemTime(), onDue)) &&
           pacer_.TakeDue(generation, &token)) {
        // If three requests wait and scheduling keeps failing, all three are answered in this
        // loop. It ends once a timer is set or nothing waits, as ScheduleNext returns S_OK on an
        // empty ring.
        AnswerRequest(token.Get());
    }
}

HRESULT KestCameraStream::AnswerRequest(IUnknown* token) {
    ComPtr<IMFSample> sample;
    HRESULT hr = delivery_.MakeSample(streamDescriptor_.Get(), &sample);
    if (FAILED(hr))
        return hr;
    // The token travels on the sample so that the consumer can match it to its request; a null
    // token is simply left off.
    if (token) {
        hr = sample->SetUnknown(MFSampleExtension_Token, token);
        if (FAILED(hr))
            return hr;
    }
    // The pacer is told only after the event is queued, so a failed delivery does not push back
    // the next frame time.
    hr = eventQueue_->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, sample.Get());
    if (SUCCEEDED(hr))
        pacer_.NoteDelivery(sample.Get());
    return hr;
}

HRESULT KestCameraStream::GetStreamDescriptor(IMFStreamDescriptor** ppStreamDescriptor) {
    if (!ppStreamDescriptor)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    if (isShutDown_)
        return MF_E_SHUTDOWN;
    streamDescriptor_.CopyTo(ppStreamDescriptor);
    return S_OK;
}

HRESULT KestCameraStream::SetStreamState(MF_STREAM_STATE value) {
    std::lock_guard lock(mutex_);
    if (isShutDown_)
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
    std::lock_guard lock(mutex_);
    if (isShutDown_)
        return MF_E_SHUTDOWN;
    *value = isActive_ ? MF_STREAM_STATE_RUNNING : MF_STREAM_STATE_STOPPED;
    return S_OK;
}

HRESULT KestCameraStream::UseAllocator(IUnknown* allocator) {
    std::lock_guard lock(mutex_);
    if (isShutDown_)
        return MF_E_SHUTDOWN;
    return delivery_.UseAllocator(allocator);
}

HRESULT KestCameraStream::Activate() {
    if (isShutDown_)
        return MF_E_SHUTDOWN;
    if (isActive_)
        return S_OK;
    if (!delivery_.Start(streamDescriptor_.Get()))
        return E_OUTOFMEMORY;  // still stopped
    isActive_ = true;
    return S_OK;
}

HRESULT KestCameraStream::QueueStarted() {
    if (isShutDown_)
        return MF_E_SHUTDOWN;
    return eventQueue_->QueueEventParamVar(MEStreamStarted, GUID_NULL, S_OK, nullptr);
}

HRESULT KestCameraStream::Deactivate() {
    if (isShutDown_)
        return MF_E_SHUTDOWN;
    if (isActive_) {
        isActive_ = false;
        delivery_.Stop();
    }
    pacer_.Clear();
    return S_OK;
}

HRESULT KestCameraStream::StartStreaming() {
    const bool wasActive = isActive_;
    if (HRESULT hr = Activate(); FAILED(hr) || wasActive)
        return hr;
    return QueueStarted();
}

HRESULT KestCameraStream::StopStreaming() {
    if (HRESULT hr = Deactivate(); FAILED(hr))
        return hr;
    return eventQueue_->QueueEventParamVar(MEStreamStopped, GUID_NULL, S_OK, nullptr);
}

ComPtr<IMFMediaEventQueue> KestCameraStream::MarkShutDown() {
    if (isShutDown_)
        return nullptr;
    isShutDown_ = true;
    isActive_ = false;  // the timer is not told: it is never asked again
    pacer_.Clear();
    source_ = nullptr;
    CloseStore();
    return eventQueue_;
}

}  // namespace velmora::kest::camera
