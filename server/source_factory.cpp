// How COM creates the cameras: DllGetClassObject hands out a class factory for the camera
// whose class was asked for, and its CreateInstance makes that camera's activators, or, asked
// for a media source, that camera's source itself.
#include <new>

#include "com/module_lifetime.h"
#include "platform/api.h"
#include "platform/com_object.h"
#include "platform/com_ptr.h"
#include "server/camera_identity.h"
#include "server/kest_camera_activator.h"
#include "server/library_exports.h"

namespace velmora::kest::camera {
namespace {

class SourceFactory final
    : public ComObject<SourceFactory, Implements<IClassFactory, IID_IUnknown, IID_IClassFactory>> {
  public:
    static SourceFactory* Create(const CameraIdentity& camera) noexcept {
        return new (std::nothrow) SourceFactory(camera);
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                             void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (pUnkOuter)
            return CLASS_E_NOAGGREGATION;
        ComPtr<KestCameraActivator> activator;
        if (HRESULT hr = KestCameraActivator::Create(camera_, &activator); FAILED(hr))
            return hr;
        // The Frame Server may ask the class for the source as well as for an activator; the
        // source is made through an activator all the same, so it carries the same attributes.
        if (IsEqualIID(riid, IID_IMFMediaSource) || IsEqualIID(riid, IID_IMFMediaSourceEx))
            return activator->ActivateObject(riid, ppv);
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
    friend ComObject;
    explicit SourceFactory(const CameraIdentity& camera) : camera_(camera) {}
    ~SourceFactory() = default;

    ModuleObjectToken moduleToken_;
    const CameraIdentity& camera_;
};

}  // namespace
}  // namespace velmora::kest::camera

extern "C" KEST_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid,
                                                                LPVOID* ppv) {
    using namespace velmora::kest::camera;
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    const CameraIdentity* camera = FindCameraByClsid(rclsid);
    if (!camera)
        return CLASS_E_CLASSNOTAVAILABLE;
    SourceFactory* made = SourceFactory::Create(*camera);
    if (!made)
        return E_OUTOFMEMORY;
    // Every call makes a new factory; the creation reference is dropped on the way out.
    velmora::kest::ComPtr<SourceFactory> factory =
        velmora::kest::ComPtr<SourceFactory>::Adopt(made);
    return factory->QueryInterface(riid, ppv);
}
