#include "server/kest_camera_activator.h"

#include <new>
#include <utility>

namespace velmora::kest::camera {

HRESULT KestCameraActivator::Create(const CameraIdentity& camera,
                                    ComPtr<KestCameraActivator>* activator) {
    *activator = nullptr;
    auto made = ComPtr<KestCameraActivator>::Adopt(new (std::nothrow) KestCameraActivator(camera));
    if (!made)
        return E_OUTOFMEMORY;
    if (HRESULT hr = made->Initialize(); FAILED(hr))
        return hr;
    *activator = std::move(made);
    return S_OK;
}

HRESULT KestCameraActivator::Initialize() {
    HRESULT hr = MFCreateAttributes(innerStore_.Put(), 2);
    if (FAILED(hr))
        return hr;
    hr = innerStore_->SetGUID(MFT_TRANSFORM_CLSID_Attribute, *camera_.clsid);
    if (FAILED(hr))
        return hr;
    return S_OK;
}

HRESULT KestCameraActivator::ActivateObject(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // Declared before the lock: a dead cached source is released after it.
    ComPtr<KestCameraSource> deadSource;
    // Held throughout, so concurrent activations never make two sources.
    std::lock_guard lock(sourceLock_);
    // Shut down by its holder through IMFMediaSource::Shutdown: every later call on it would
    // fail, so it is let go and a new one made. sourceLock before the source's mutex is the
    // allowed order.
    if (cachedSource_ && cachedSource_->IsShutDown())
        deadSource = std::move(cachedSource_);
    if (!cachedSource_) {
        if (HRESULT hr = KestCameraSource::Create(this, camera_.number, &cachedSource_); FAILED(hr))
            return hr;
    }
    return cachedSource_->QueryInterface(riid, ppv);
}

// The source's owner ends it with IMFMediaSource::Shutdown; the activator neither shuts
// down nor forgets the source it made, and the next activation after that Shutdown makes a
// new one.
HRESULT KestCameraActivator::ShutdownObject() {
    return E_NOTIMPL;
}

HRESULT KestCameraActivator::DetachObject() {
    return E_NOTIMPL;
}

}  // namespace velmora::kest::camera
