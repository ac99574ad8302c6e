/*
 * Goes from a loaded library's class object to an activator to a media source, keeping each
 * interface in the caller's ActivatedCamera, and later shuts the source down and releases all
 * three. Each step calls through the pointer the previous one filled, so the first failure ends
 * the walk.
 */
#include "tests/black_box/camera_activation.h"

#include "server/camera_source_clsid.h"
#include "tests/support/hresult.h"

namespace velmora::kest::camera::testing {
namespace {

::testing::AssertionResult Failed(const char* call, HRESULT hr) {
    return ::testing::AssertionFailure()
           << call << " -> " << velmora::kest::testing::HresultText(hr) << ", expected "
           << velmora::kest::testing::HresultText(S_OK);
}

}  // namespace

::testing::AssertionResult Activate(const CameraLibrary& library, ActivatedCamera& camera,
                                    REFCLSID clsid) {
    // Before Load and after Unload, DllGetClassObject is a null function pointer.
    if (!library.IsLoaded())
        return ::testing::AssertionFailure() << "the camera library is not loaded";
    HRESULT hr = library.DllGetClassObject(clsid, IID_IClassFactory, camera.factory.PutVoid());
    if (FAILED(hr))
        return Failed("DllGetClassObject(IID_IClassFactory)", hr);
    // A failure from here on leaves the earlier references in `camera`; Close still releases them,
    // skipping Shutdown while `source` is null.
    hr = camera.factory->CreateInstance(nullptr, IID_IMFActivate, camera.activator.PutVoid());
    if (FAILED(hr))
        return Failed("CreateInstance(IID_IMFActivate)", hr);
    hr = camera.activator->ActivateObject(IID_IMFMediaSource, camera.source.PutVoid());
    if (FAILED(hr))
        return Failed("ActivateObject(IID_IMFMediaSource)", hr);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ActivatedCamera::Close() {
    // The source's owner ends it; a source a test already shut down answers MF_E_SHUTDOWN.
    HRESULT hr = source ? source->Shutdown() : S_OK;
    // Cleared even if Shutdown failed, so a second Close finds no source and succeeds.
    source = nullptr;
    activator = nullptr;
    factory = nullptr;
    if (FAILED(hr) && hr != MF_E_SHUTDOWN)
        return Failed("IMFMediaSource::Shutdown", hr);
    return ::testing::AssertionSuccess();
}

}  // namespace velmora::kest::camera::testing
