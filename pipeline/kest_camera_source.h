// The media source the Frame Server drives: one stream, live, never paused or seeked.
#pragma once

#include <atomic>
#include <mutex>

#include "com/module_lifetime.h"
#include "pipeline/event_generator.h"
#include "platform/api.h"
#include "platform/attribute_store.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera {

class KestCameraStream;

class KestCameraSource final : public IMFMediaSourceEx,
                               public IMFGetService,
                               public IKsControl,
                               public IMFSampleAllocatorControl,
                               public AttributeStore<IMFAttributes> {
  public:
    // A new source with one reference, or null when there is no memory for it.
    static KestCameraSource* Create() noexcept;

    // Builds the source's description and its stream; `activator` may be null.
    HRESULT Initialize(IMFAttributes* activator);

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

    // IMFMediaSource
    HRESULT STDMETHODCALLTYPE GetCharacteristics(DWORD* pdwCharacteristics) override;
    HRESULT STDMETHODCALLTYPE
    CreatePresentationDescriptor(IMFPresentationDescriptor** ppPresentationDescriptor) override;
    HRESULT STDMETHODCALLTYPE Start(IMFPresentationDescriptor* pPresentationDescriptor,
                                    const GUID* pguidTimeFormat,
                                    const PROPVARIANT* pvarStartPosition) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Shutdown() override;

    // IMFMediaSourceEx
    HRESULT STDMETHODCALLTYPE GetSourceAttributes(IMFAttributes** ppAttributes) override;
    HRESULT STDMETHODCALLTYPE GetStreamAttributes(DWORD dwStreamIdentifier,
                                                  IMFAttributes** ppAttributes) override;
    HRESULT STDMETHODCALLTYPE SetD3DManager(IUnknown* pManager) override;

    // IMFGetService
    HRESULT STDMETHODCALLTYPE GetService(REFGUID guidService, REFIID riid,
                                         LPVOID* ppvObject) override;

    // IKsControl
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY Property, ULONG PropertyLength,
                                         LPVOID PropertyData, ULONG DataLength,
                                         ULONG* BytesReturned) override;
    HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD Method, ULONG MethodLength, LPVOID MethodData,
                                       ULONG DataLength, ULONG* BytesReturned) override;
    HRESULT STDMETHODCALLTYPE KsEvent(PKSEVENT Event, ULONG EventLength, LPVOID EventData,
                                      ULONG DataLength, ULONG* BytesReturned) override;

    // IMFSampleAllocatorControl
    HRESULT STDMETHODCALLTYPE SetDefaultAllocator(DWORD dwOutputStreamID,
                                                  IUnknown* pAllocator) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorUsage(DWORD dwOutputStreamID, DWORD* pdwInputStreamID,
                                                MFSampleAllocatorUsage* peUsage) override;

    // For the stream's GetMediaSource, under the stream's mutex: a count is taken only while
    // the source is alive, so a source already on its way to destruction is never handed out.
    bool TryAddRefFromStream() {
        ULONG count = refCount.load(std::memory_order_relaxed);
        while (count != 0) {
            if (refCount.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) {
                return true;
            }
        }
        return false;
    }
    IMFMediaSource* PrimaryInterface() { return static_cast<IMFMediaSourceEx*>(this); }

    // Whether Shutdown has run, by its own caller or anyone else. Takes the source's mutex,
    // so a Shutdown that returned before the call is always seen.
    bool IsShutDown();

  private:
    GuardedEventQueue Events() { return {mutex, isShutDown, eventQueue}; }
    KestCameraSource();
    ~KestCameraSource();

    ModuleObjectToken moduleToken;
    std::atomic<ULONG> refCount{1};
    std::mutex mutex;
    bool isShutDown = false;
    bool streamAnnounced = false;
    ComPtr<IMFMediaEventQueue> eventQueue;
    ComPtr<IMFPresentationDescriptor> presentationDescriptor;
    ComPtr<KestCameraStream> stream;
};

}  // namespace velmora::kest::camera
