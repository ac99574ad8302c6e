// The camera's one media stream: identifier 0, video capture. Started and stopped by its
// source or through SetStreamState; answers each RequestSample with one MEMediaSample.
#pragma once

#include <atomic>
#include <mutex>

#include "com/module_lifetime.h"
#include "pipeline/event_generator.h"
#include "pipeline/frame_delivery.h"
#include "platform/api.h"
#include "platform/attribute_store.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera {

class KestCameraSource;

class KestCameraStream final : public IMFMediaStream2,
                               public IKsControl,
                               public AttributeStore<IMFAttributes> {
  public:
    // A new stream with one reference, or null when there is no memory for it. A failure to
    // create the event queue is not reported here: HasEventQueue() then says false.
    static KestCameraStream* Create(KestCameraSource* source,
                                    IMFStreamDescriptor* streamDescriptor) noexcept;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IMFMediaEventGenerator
    HRESULT STDMETHODCALLTYPE GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) override;
    HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback* pCallback,
                                            IUnknown* punkState) override;
    HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult* pResult,
                                          IMFMediaEvent** ppEvent) override;
    HRESULT STDMETHODCALLTYPE QueueEvent(MediaEventType met, REFGUID guidExtendedType,
                                         HRESULT hrStatus, const PROPVARIANT* pvValue) override;

    // IMFMediaStream
    HRESULT STDMETHODCALLTYPE GetMediaSource(IMFMediaSource** ppMediaSource) override;
    HRESULT STDMETHODCALLTYPE
    GetStreamDescriptor(IMFStreamDescriptor** ppStreamDescriptor) override;
    HRESULT STDMETHODCALLTYPE RequestSample(IUnknown* pToken) override;

    // IMFMediaStream2
    HRESULT STDMETHODCALLTYPE SetStreamState(MF_STREAM_STATE value) override;
    HRESULT STDMETHODCALLTYPE GetStreamState(MF_STREAM_STATE* value) override;

    // IKsControl: the stream has no kernel-streaming properties, methods or events.
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY Property, ULONG PropertyLength,
                                         LPVOID PropertyData, ULONG DataLength,
                                         ULONG* BytesReturned) override;
    HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD Method, ULONG MethodLength, LPVOID MethodData,
                                       ULONG DataLength, ULONG* BytesReturned) override;
    HRESULT STDMETHODCALLTYPE KsEvent(PKSEVENT Event, ULONG EventLength, LPVOID EventData,
                                      ULONG DataLength, ULONG* BytesReturned) override;

    // For the source, which owns the stream.
    bool HasEventQueue() const { return static_cast<bool>(eventQueue); }
    // Replaces the attribute store with a new, empty one.
    HRESULT CreateAttributeStore(UINT32 initialSize);
    IMFAttributes* AttributeInnerStore() const { return innerStore.Get(); }
    // The stream's mutex; StartStreaming and StopStreaming expect it held.
    std::mutex& Mutex() { return mutex; }
    HRESULT StartStreaming();
    HRESULT StopStreaming();
    // Under the stream's mutex: marks the stream shut down and forgets the source. Returns
    // the queue to shut down once the mutex is released, or null when already shut down.
    ComPtr<IMFMediaEventQueue> MarkShutDown();
    // Under the stream's mutex: the source is going away without a shutdown.
    void ForgetSource() { source = nullptr; }

  private:
    GuardedEventQueue Events() { return {mutex, isShutDown, eventQueue}; }
    KestCameraStream(KestCameraSource* source, IMFStreamDescriptor* streamDescriptor);
    ~KestCameraStream();

    ModuleObjectToken moduleToken;
    std::atomic<ULONG> refCount{1};
    KestCameraSource* source;
    ComPtr<IMFStreamDescriptor> streamDescriptor;
    ComPtr<IMFMediaEventQueue> eventQueue;
    std::mutex mutex;
    bool isShutDown = false;
    bool isActive = false;
    FrameDelivery delivery;
};

}  // namespace velmora::kest::camera
