// The object COM hands out for a camera's class: a small attribute set of its own, and the
// one media source of that camera it makes on first activation and hands out until its owner
// shuts it down.
#pragma once

#include <mutex>

#include "com/module_lifetime.h"
#include "pipeline/kest_camera_source.h"
#include "platform/api.h"
#include "platform/attribute_store.h"
#include "platform/com_object.h"
#include "platform/com_ptr.h"
#include "server/camera_identity.h"

namespace velmora::kest::camera {

class KestCameraActivator final
    : public ComObject<KestCameraActivator, Implements<AttributeStore<IMFActivate>, IID_IUnknown,
                                                       IID_IMFActivate, IID_IMFAttributes>> {
  public:
    // A new activator of `camera` with its attributes, or the failure that stopped making
    // them.
    static HRESULT Create(const CameraIdentity& camera, ComPtr<KestCameraActivator>* activator);

    // IMFActivate
    HRESULT STDMETHODCALLTYPE ActivateObject(REFIID riid, void** ppv) override;
    // Both E_NOTIMPL, changing nothing: the source's owner ends it with its own Shutdown.
    HRESULT STDMETHODCALLTYPE ShutdownObject() override;
    HRESULT STDMETHODCALLTYPE DetachObject() override;

  private:
    friend ComObject;
    explicit KestCameraActivator(const CameraIdentity& camera) : camera_(camera) {}
    ~KestCameraActivator() = default;

    // Makes the attribute store and records the class the activator stands for.
    HRESULT Initialize();

    ModuleObjectToken moduleToken_;
    const CameraIdentity& camera_;
    std::mutex sourceLock_;
    ComPtr<KestCameraSource> cachedSource_;
};

}  // namespace velmora::kest::camera
