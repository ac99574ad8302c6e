// How COM creates the camera: DllGetClassObject hands out a class factory whose
// CreateInstance makes activators.
#include <atomic>
#include <new>

#include "com/module_lifetime.h"
#include "platform/api.h"
#include "platform/com_ptr.h"
#include "server/camera_source_clsid.h"
#include "server/kest_camera_activator.h"
#include "server/library_exports.h"

namespace velmora::kest::camera {
namespace {

class SourceFactory final : public IClassFactory {
  public:
    static SourceFactory* Create() noexcept { return new (std::nothrow) SourceFactory; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override {
        return refCount.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG count = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0)
            delete this;
        return count;
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                             void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (pUnkOuter)
            return CLASS_E_NOAGGREGATION;
        KestCameraActivator* made = KestCameraActivator::Create();
        if (!made)
            return E_OUTOFMEMORY;
        ComPtr<KestCameraActivator> activator = ComPtr<KestCameraActivator>::Adopt(made);
        const HRESULT hr = activator->Initialize();
        if (FAILED(hr))
            return hr;
        // The creation reference goes with `activator`: a failed query leaves nothing alive.
        return activator->QueryInterface(riid, ppv);
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override {
        if (fLock) {
            ServerLockCount.fetch_add(1);
        } else {
            ServerLockCount.fetch_sub(1);
        }
        return S_OK;
    }

  private:
    SourceFactory() = default;
    ~SourceFactory() = default;

    ModuleObjectToken moduleToken;
    std::atomic<ULONG> refCount{1};
};

}  // namespace
}  // namespace velmora::kest::camera

extern "C" KEST_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid,
                                                                LPVOID* ppv) {
    using namespace velmora::kest::camera;
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CameraSourceClsid))
        return CLASS_E_CLASSNOTAVAILABLE;
    SourceFactory* made = SourceFactory::Create();
    if (!made)
        return E_OUTOFMEMORY;
    // Every call makes a new factory; the creation reference is dropped on the way out.
    velmora::kest::ComPtr<SourceFactory> factory =
        velmora::kest::ComPtr<SourceFactory>::Adopt(made);
    return factory->QueryInterface(riid, ppv);
}
