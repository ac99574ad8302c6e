// The camera driven through its whole life as the Frame Server drives it: from the class
// object to a running stream, and from there back to nothing held.
#pragma once

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tools/kest_host/camera_library.h"
#include "tools/kest_host/event_tally.h"
#include "tools/kest_host/host_failure.h"
#include "tools/kest_host/host_options.h"

namespace velmora::kest::camera::host {

class CameraSession {
  public:
    explicit CameraSession(EventTally& tally) : tally_(tally) {}
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;
    // A session that failed half-way still shuts down what it activated.
    ~CameraSession();

    // DllGetClassObject, CreateInstance, ActivateObject, CreatePresentationDescriptor, the
    // chosen media type, Start; then the stream from MENewStream and its MEStreamStarted.
    bool Start(const CameraExports& exports, REFCLSID clsid, PictureFormat format,
               HostFailure& failure);
    IMFMediaStream* Stream() const { return stream_.Get(); }

    // Stop with both stop events, Shutdown, ShutdownObject, and every reference released.
    bool Finish(HostFailure& failure);

  private:
    bool ChooseFormat(PictureFormat format, HostFailure& failure);
    void ReleaseAll();

    EventTally& tally_;
    ComPtr<IClassFactory> factory_;
    ComPtr<IMFActivate> activator_;
    ComPtr<IMFMediaSource> source_;
    ComPtr<IMFPresentationDescriptor> descriptor_;
    ComPtr<IMFMediaStream> stream_;
    bool sourceShutDown_ = false;
};

}  // namespace velmora::kest::camera::host
