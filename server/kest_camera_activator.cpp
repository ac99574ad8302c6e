#include "server/kest_camera_activator.h"

#include <new>
#include <utility>

#include "server/camera_source_clsid.h"

namespace velmora::kest::camera {

KestCameraActivator* KestCameraActivator::Create() noexcept {
    return new (std::nothrow) KestCameraActivator;
}

HRESULT KestCameraActivator::Initialize() {
    innerStore = nullptr;
    HRESULT hr = MFCreateAttributes(innerStore.Put(), 2);
    if (FAILED(hr))
        return hr;
    hr = innerStore->SetGUID(MFT_TRANSFORM_CLSID_Attribute, CameraSourceClsid);
    if (FAILED(hr))
        return hr;
    return S_OK;
}

HRESULT KestCameraActivator::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMFActivate) ||
        IsEqualIID(riid, IID_IMFAttributes)) {
        *ppv = static_cast<IMFActivate*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG KestCameraActivator::AddRef() {
    return refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG KestCameraActivator::Release() {
    const ULONG count = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0)
        delete this;
    return count;
}

HRESULT KestCameraActivator::ActivateObject(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // Declared before the lock: a dead cached source is released after it.
    ComPtr<KestCameraSource> deadSource;
    // Held throughout, so concurrent activations never make two sources.
    std::lock_guard lock(sourceLock);
    // Shut down by its holder through IMFMediaSource::Shutdown: every later call on it would
    // fail, so it is let go and a new one made. sourceLock before the source's mutex is the
    // allowed order.
    if (cachedSource && cachedSource->IsShutDown())
        deadSource = std::move(cachedSource);
    if (!cachedSource) {
        KestCameraSource* made = KestCameraSource::Create();
        if (!made)
            return E_OUTOFMEMORY;
        ComPtr<KestCameraSource> source = ComPtr<KestCameraSource>::Adopt(made);
        const HRESULT hr = source->Initialize(this);
        if (FAILED(hr)) {
            // A source with an incomplete description is never handed out.
            source->Shutdown();
            return hr;
        }
        cachedSource = std::move(source);
    }
    return cachedSource->QueryInterface(riid, ppv);
}

HRESULT KestCameraActivator::ShutdownObject() {
    ComPtr<KestCameraSource> source;
    {
        std::lock_guard lock(sourceLock);
        source = std::move(cachedSource);
    }
    if (!source)
        return S_OK;
    const HRESULT hr = source->Shutdown();
    // Already shut down by its user: the source is let go all the same.
    return hr == MF_E_SHUTDOWN ? S_OK : hr;
}

HRESULT KestCameraActivator::DetachObject() {
    ComPtr<KestCameraSource> source;
    {
        std::lock_guard lock(sourceLock);
        source = std::move(cachedSource);
    }
    // Whoever holds the source keeps a working one and is responsible for shutting it down.
    return S_OK;
}

}  // namespace velmora::kest::camera
