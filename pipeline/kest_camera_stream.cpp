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
    // A request waits for a sample in progress (requests are answered one at a time), the
    // event methods do not.
    std::lock_guard work(workMutex_);
    MFTIME now = 0;
    {
        std::lock_guard lock(mutex_);
        if (isShutDown_)
            return MF_E_SHUTDOWN;
        // The one answer a consumer takes for a request that raced a Stop: any other ends its
        // session.
        if (!isActive_)
            return MF_E_MEDIA_SOURCE_WRONGSTATE;
        now = MFGetSystemTime();
        // The first request after a start, while the channel still holds only the frame it
        // held then, gives a live producer time to publish its next one.
        if (!pacer_.HasSchedule()) {
            if (const std::uint32_t rate = delivery_.RateToAwaitFirstFrame(); rate != 0)
                pacer_.WaitOneFrameTime(now, rate);
        }
        switch (pacer_.Admit(now)) {
            case RequestPacer::Admission::Now:
                break;
            case RequestPacer::Admission::TooMany:
                return MF_E_NOTACCEPTING;
            case RequestPacer::Admission::Later: {
                ComPtr<IMFAsyncCallback> onDue;
                if (pacer_.NeedsItem()) {
                    if (HRESULT hr = CreateDueRequestCallback(this, pacer_.Generation(), &onDue);
                        FAILED(hr)) {
                        return hr;
                    }
                }
                return pacer_.Keep(pToken, now, onDue.Get());
            }
        }
    }
    // Answered at once: the sample bears the request's time.
    return AnswerRequest(pToken, now);
}

void KestCameraStream::AnswerDueRequest(std::uint64_t generation, IMFAsyncCallback* onDue) {
    std::lock_guard work(workMutex_);
    for (;;) {
        ComPtr<IUnknown> token;
        MFTIME due = 0;
        {
            std::lock_guard lock(mutex_);
            if (isShutDown_ || !isActive_ || !pacer_.OldestDue(generation, &token))
                return;
            due = pacer_.NextDue();
        }
        if (delivery_.RateToAwaitFirstFrame() != 0) {
            // Still no frame newer than the one the channel held at the start.
            std::lock_guard lock(mutex_);
            if (isShutDown_ || pacer_.Generation() != generation)
                return;
            pacer_.PassFrameTime();
            if (SUCCEEDED(pacer_.ScheduleNext(MFGetSystemTime(), onDue)))
                return;
        }
        // The sample bears its frame time, not the time its making ends.
        const HRESULT hr = AnswerRequest(token.Get(), due);
        std::lock_guard lock(mutex_);
        // A shutdown while the sample was made has let every waiting request go.
        if (isShutDown_ || pacer_.Generation() != generation)
            return;
        if (SUCCEEDED(hr)) {
            pacer_.Answered();
        } else if (pacer_.Failed()) {
            // An asynchronous failure, reported the way a stream reports one; a queue that
            // refuses this too has nothing left to tell.
            eventQueue_->QueueEventParamVar(MEError, GUID_NULL, hr, nullptr);
        }
        // Without a timer the rest are answered, or tried, now rather than never.
        if (SUCCEEDED(pacer_.ScheduleNext(MFGetSystemTime(), onDue)) || !pacer_.HasWaiting())
            return;
    }
}

HRESULT KestCameraStream::AnswerRequest(IUnknown* token, MFTIME sampleTime) {
    ComPtr<IMFSample> sample;
    const VideoMode* mode = nullptr;
    HRESULT hr = delivery_.MakeSample(streamDescriptor_.Get(), sampleTime, &sample, &mode);
    if (FAILED(hr))
        return hr;
    if (token) {
        hr = sample->SetUnknown(MFSampleExtension_Token, token);
        if (FAILED(hr))
            return hr;
    }
    std::lock_guard lock(mutex_);
    if (isShutDown_)
        return MF_E_SHUTDOWN;
    hr = eventQueue_->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, sample.Get());
    if (SUCCEEDED(hr))
        pacer_.NoteAnswered(sampleTime, mode->framesPerSecond);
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
    // A change of state waits for a sample in progress: the delivery is started and stopped
    // by one thread at a time.
    ChangeLock lock(*this);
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
    ChangeLock lock(*this);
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
