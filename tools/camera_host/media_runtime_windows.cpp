/*
 * Starts COM and then Media Foundation; the destructor ends them in reverse order. Each flag is
 * set only after its call succeeded, so a Start that fails halfway is undone just as far as it
 * got.
 */
#include "tools/camera_host/media_runtime.h"

namespace velmora::kest::camera::host {

MediaRuntime::~MediaRuntime() {
    if (mediaFoundationStarted_)
        MFShutdown();
    if (comStarted_)
        CoUninitialize();
}

bool MediaRuntime::Start(HostFailure& failure) {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr)) {
        failure = CallFailed("CoInitializeEx", hr);
        return false;
    }
    comStarted_ = true;
    hr = MFStartup(MF_VERSION, MFSTARTUP_FULL);
    if (FAILED(hr)) {
        failure = CallFailed("MFStartup", hr);
        return false;
    }
    mediaFoundationStarted_ = true;
    return true;
}

}  // namespace velmora::kest::camera::host
