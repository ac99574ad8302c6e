// The media source the Frame Server drives: one stream, live, never paused or seeked.
#pragma once

#include <cstdint>
#include <mutex>

#include "com/module_lifetime.h"
#include "pipeline/event_generator.h"
#include "platform/api.h"
#include "platform/attribute_store.h"
#include "platform/com_object.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera {

class KestCameraStream;

class KestCameraSource final
    : public ComObject<
          KestCameraSource,
          Implements<MediaEventGenerator<KestCameraSource, IMFMediaSourceEx>, IID_IUnknown,
                     IID_IMFMediaEventGenerator, IID_IMFMediaSource, IID_IMFMediaSourceEx>,
          Implements<IMFGetService, IID_IMFGetService>,
          Implements<NoKsControlItems<KestCameraSource>, IID_IKsControl>,
          Implements<IMFSampleAllocatorControl, IID_IMFSampleAllocatorControl>,
          Implements<AttributeStore<IMFAttributes>, IID_IMFAttributes>> {
  public:
    // A new source of camera `camera` (1 to kCameraCount; E_INVALIDARG otherwise) with its
    // description and its stream built (`activator`, whose items the source's attributes
    // start with, may be null), or the failure that stopped the building; a source that
    // failed part-way has been shut down and released.
    static HRESULT Create(IMFAttributes* activator, std::uint32_t camera,
                          ComPtr<KestCameraSource>* source);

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

    // IMFSampleAllocatorControl
    HRESULT STDMETHODCALLTYPE SetDefaultAllocator(DWORD dwOutputStreamID,
                                                  IUnknown* pAllocator) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorUsage(DWORD dwOutputStreamID, DWORD* pdwInputStreamID,
                                                MFSampleAllocatorUsage* peUsage) override;

    // For the stream's GetMediaSource, under the stream's mutex: a count is taken only while
    // the source is alive, so a source already on its way to destruction is never handed out.
    bool TryAddRefFromStream() { return AddRefUnlessReleased(); }
    IMFMediaSource* PrimaryInterface() { return static_cast<IMFMediaSourceEx*>(this); }

    // Whether Shutdown has run, by its own caller or anyone else. Takes the source's mutex,
    // so a Shutdown that returned before the call is always seen.
    bool IsShutDown();

  private:
    friend ComObject;
    friend class NoKsControlItems<KestCameraSource>;
    friend class MediaEventGenerator<KestCameraSource, IMFMediaSourceEx>;
    explicit KestCameraSource(std::uint32_t camera);
    ~KestCameraSource();

    // The description: attributes with the sensor profiles, the stream descriptor with the
    // two formats, the stream with its device-stream attributes, the presentation descriptor.
    HRESULT Initialize(IMFAttributes* activator);
    GuardedEventQueue Events() { return {mutex_, isShutDown_, eventQueue_}; }

    ModuleObjectToken moduleToken_;
    const std::uint32_t camera_;
    std::mutex mutex_;
    bool isShutDown_ = false;
    // Set by the first Start that selects the stream: later ones announce it as updated.
    bool streamAnnounced_ = false;
    // Whether the last Start selected the stream; Stop stops a left-out stream silently.
    bool streamSelected_ = true;
    ComPtr<IMFMediaEventQueue> eventQueue_;
    ComPtr<IMFPresentationDescriptor> presentationDescriptor_;
    ComPtr<KestCameraStream> stream_;
};

}  // namespace velmora::kest::camera
