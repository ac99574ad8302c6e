// The object COM hands out for the camera's class: a small attribute set of its own, and the
// one media source it makes on first activation and keeps until it is let go.
#pragma once

#include <atomic>
#include <mutex>

#include "com/module_lifetime.h"
#include "pipeline/kest_camera_source.h"
#include "platform/api.h"
#include "platform/attribute_store.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera {

class KestCameraActivator final : public AttributeStore<IMFActivate> {
  public:
    // A new activator with one reference, or null when there is no memory for it.
    static KestCameraActivator* Create() noexcept;

    // Makes the attribute store and records the class the activator stands for.
    HRESULT Initialize();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IMFActivate
    HRESULT STDMETHODCALLTYPE ActivateObject(REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE ShutdownObject() override;
    HRESULT STDMETHODCALLTYPE DetachObject() override;

  private:
    KestCameraActivator() = default;
    ~KestCameraActivator() = default;

    ModuleObjectToken moduleToken;
    std::atomic<ULONG> refCount{1};
    std::mutex sourceLock;
    ComPtr<KestCameraSource> cachedSource;
};

}  // namespace velmora::kest::camera
