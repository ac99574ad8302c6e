// The camera driven through its whole life as the Frame Server drives it: from the class
// object to a running stream, stopped and started again as consumers come and go, and from
// there back to nothing held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tools/camera_host/camera_library.h"
#include "tools/camera_host/event_tally.h"
#include "tools/camera_host/host_failure.h"

namespace velmora::kest::camera::host {

// One media type the camera's stream offers, with what a consumer negotiates on.
struct OfferedType {
    GUID subtype{};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frameRateNumerator = 0;
    std::uint32_t frameRateDenominator = 1;
    std::int32_t defaultStride = 0;  // negative: rows bottom-up
};

class CameraSession {
  public:
    explicit CameraSession(EventTally& tally) : tally_(tally) {}
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;
    // A session that failed half-way still shuts down the source it activated.
    ~CameraSession();

    // DllGetClassObject, CreateInstance, ActivateObject, the pipeline's allocator given where
    // the source asks for one, CreatePresentationDescriptor, the stream selected and its
    // media types read.
    bool Activate(const CameraExports& exports, REFCLSID clsid, HostFailure& failure);
    const std::vector<OfferedType>& Offered() const { return offered_; }
    // SetCurrentMediaType with the first offered type of `subtype`; only while stopped.
    bool ChooseSubtype(REFGUID subtype, HostFailure& failure);
    // SetCurrentMediaType with the camera's own type of that index in Offered().
    bool ChooseType(std::size_t index, HostFailure& failure);
    const OfferedType& Current() const { return offered_[current_]; }

    // Start; then the stream from MENewStream (or MEUpdatedStream) and its MEStreamStarted.
    bool StartStreaming(HostFailure& failure);
    // Stop with both stop events.
    bool StopStreaming(HostFailure& failure);
    bool IsStreaming() const { return streaming_; }
    IMFMediaStream* Stream() const { return stream_.Get(); }

    // Activate, ChooseSubtype and StartStreaming in one.
    bool Start(const CameraExports& exports, REFCLSID clsid, REFGUID subtype, HostFailure& failure);

    // Stop when streaming, the source's Shutdown, and every reference released.
    bool Finish(HostFailure& failure);

  private:
    bool ProvideAllocator(HostFailure& failure);
    bool ReadOfferedTypes(HostFailure& failure);
    void ReleaseAll();

    EventTally& tally_;
    ComPtr<IClassFactory> factory_;
    ComPtr<IMFActivate> activator_;
    ComPtr<IMFMediaSource> source_;
    ComPtr<IMFVideoSampleAllocatorEx> allocator_;
    ComPtr<IMFPresentationDescriptor> descriptor_;
    ComPtr<IMFMediaTypeHandler> handler_;
    std::vector<ComPtr<IMFMediaType>> types_;
    std::vector<OfferedType> offered_;
    std::size_t current_ = 0;
    ComPtr<IMFMediaStream> stream_;
    bool streaming_ = false;
    bool sourceShutDown_ = false;
};

// "NV12", "RGB32", "YUY2", or the GUID's text.
std::string SubtypeName(REFGUID subtype);

}  // namespace velmora::kest::camera::host
