// The camera's one media stream: identifier 0, video capture. Started and stopped by its
// source or through SetStreamState; answers each RequestSample with one MEMediaSample.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "channel/frame_channel.h"
#include "channel/placeholder_timer.h"
#include "com/module_lifetime.h"
#include "pipeline/byte_buffer.h"
#include "pipeline/event_generator.h"
#include "pipeline/sample_buffer_pool.h"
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

    // What the next sample is made of: its format and the buffer it goes into.
    struct SampleTarget {
        bool nv12 = true;
        DWORD length = 0;
        ComPtr<SampleBuffer> buffer;
    };
    // How the frame step left the sample's buffer.
    enum class Filled { No, Yes };

    HRESULT PrepareSample(SampleTarget* target);
    Filled UpdateStagingFrame(std::uint64_t requestTime, const SampleTarget* target);
    Filled TakeNewFrame(std::uint64_t requestTime, const SampleTarget* target, bool* taken);
    bool ReadIntoSample(std::span<const std::uint8_t> frame, const SampleTarget& target);
    Filled CopyPlaceholderIn(const SampleTarget* target);
    bool FillFromStaging(const SampleTarget& target);
    HRESULT BuildSample(LONGLONG sampleTime, const SampleTarget& target, ComPtr<IMFSample>* sample);

    ModuleObjectToken moduleToken;
    std::atomic<ULONG> refCount{1};
    KestCameraSource* source;
    ComPtr<IMFStreamDescriptor> streamDescriptor;
    ComPtr<IMFMediaEventQueue> eventQueue;
    std::mutex mutex;
    bool isShutDown = false;
    bool isActive = false;
    FrameChannel channel;
    PlaceholderTimer placeholderTimer{PlaceholderTimer::kDefaultInterval,
                                      PlaceholderTimer::kDefaultTimeout};
    ByteBuffer stagingFrame;
    ByteBuffer placeholderFrame;
    // The NV12 picture of the last NV12 sample, written in the same pass as that sample's
    // buffer: a consumer may write into a buffer it holds, so a repeat is copied from here.
    // An RGB32 sample's picture is the staging frame itself.
    ByteBuffer outputBuffer;
    // Frames are read here first and swapped into stagingFrame only when the read was
    // consistent, so a torn read never reaches a sample.
    ByteBuffer readFrame;
    std::uint64_t lastSequence = 0;
    // outputBuffer holds the NV12 conversion of the staging frame as it is now.
    bool outputIsCurrent = false;
    // The staging frame holds the placeholder picture as drawn at the last start.
    bool stagingIsPlaceholder = false;
    // Made by the first request; shared with every buffer that is out.
    ComPtr<SampleBufferPool> samplePool;
};

}  // namespace velmora::kest::camera
