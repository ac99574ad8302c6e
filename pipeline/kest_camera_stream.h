// The camera's one media stream: identifier 0, video capture. Started and stopped by its
// source or through SetStreamState; answers each RequestSample with one MEMediaSample, at
// once or, for a consumer asking faster than the mode's rate, at the next frame time.
#pragma once

#include <mutex>

#include "com/module_lifetime.h"
#include "pipeline/event_generator.h"
#include "pipeline/frame_delivery.h"
#include "pipeline/request_pacer.h"
#include "platform/api.h"
#include "platform/attribute_store.h"
#include "platform/com_object.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera {

class KestCameraSource;

class KestCameraStream final
    : public ComObject<
          KestCameraStream,
          Implements<MediaEventGenerator<KestCameraStream, IMFMediaStream2>, IID_IUnknown,
                     IID_IMFMediaEventGenerator, IID_IMFMediaStream, IID_IMFMediaStream2>,
          Implements<NoKsControlItems<KestCameraStream>, IID_IKsControl>,
          Implements<AttributeStore<IMFAttributes>, IID_IMFAttributes>> {
  public:
    // A new stream of camera `camera`, reading its frame channel and placeholder file, with
    // its event queue and an empty
    // attribute store of `attributeSize` items: E_OUTOFMEMORY, E_FAIL when the queue cannot be
    // made, or the store's failure.
    static HRESULT Create(KestCameraSource* source, IMFStreamDescriptor* streamDescriptor,
                          std::uint32_t camera, UINT32 attributeSize,
                          ComPtr<KestCameraStream>* stream) noexcept;

    // IMFMediaStream
    HRESULT STDMETHODCALLTYPE GetMediaSource(IMFMediaSource** ppMediaSource) override;
    HRESULT STDMETHODCALLTYPE
    GetStreamDescriptor(IMFStreamDescriptor** ppStreamDescriptor) override;
    HRESULT STDMETHODCALLTYPE RequestSample(IUnknown* pToken) override;

    // IMFMediaStream2
    HRESULT STDMETHODCALLTYPE SetStreamState(MF_STREAM_STATE value) override;
    HRESULT STDMETHODCALLTYPE GetStreamState(MF_STREAM_STATE* value) override;

    // For the source, which owns the stream.
    IMFAttributes* AttributeInnerStore() const { return innerStore_.Get(); }
    // The stream's mutex; the five calls below expect it held.
    std::mutex& Mutex() { return mutex_; }
    // SetStreamState's own start and stop: MEStreamStarted only when the stream was not
    // running, MEStreamStopped always.
    HRESULT StartStreaming();
    // The pipeline's sample allocator for every later sample; takes the stream's mutex.
    HRESULT UseAllocator(IUnknown* allocator);
    HRESULT StopStreaming();
    // The source's parts of its Start and Stop: running (or stopped) without an event, and
    // the MEStreamStarted that follows the source's MESourceStarted.
    HRESULT Activate();
    HRESULT Deactivate();
    HRESULT QueueStarted();
    // Under the stream's mutex: marks the stream shut down and forgets the source. Returns
    // the queue to shut down once the mutex is released, or null when already shut down.
    ComPtr<IMFMediaEventQueue> MarkShutDown();
    // Under the stream's mutex: the source is going away without a shutdown.
    void ForgetSource() { source_ = nullptr; }
    // The scheduled item of `generation` came due: answers the oldest waiting request,
    // and schedules `onDue` again while more wait.
    void AnswerDueRequest(std::uint64_t generation, IMFAsyncCallback* onDue);

  private:
    friend ComObject;
    friend class NoKsControlItems<KestCameraStream>;
    friend class MediaEventGenerator<KestCameraStream, IMFMediaStream2>;
    GuardedEventQueue Events() { return {mutex_, isShutDown_, eventQueue_}; }
    KestCameraStream(KestCameraSource* source, IMFStreamDescriptor* streamDescriptor,
                     std::uint32_t camera);
    ~KestCameraStream();
    HRESULT AnswerRequest(IUnknown* token);

    ModuleObjectToken moduleToken_;
    KestCameraSource* source_;
    ComPtr<IMFStreamDescriptor> streamDescriptor_;
    ComPtr<IMFMediaEventQueue> eventQueue_;
    std::mutex mutex_;
    bool isShutDown_ = false;
    bool isActive_ = false;
    FrameDelivery delivery_;
    RequestPacer pacer_;
};

}  // namespace velmora::kest::camera
