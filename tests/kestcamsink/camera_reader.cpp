#include "tests/kestcamsink/camera_reader.h"

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "server/camera_source_clsid.h"
#include "tools/camera_host/camera_library.h"
#include "tools/camera_host/camera_session.h"
#include "tools/camera_host/event_tally.h"
#include "tools/camera_host/media_runtime.h"
#include "tools/camera_host/sample_request.h"

namespace velmora::kest::camera::testing {

struct CameraReader::Session {
    host::MediaRuntime runtime;
    host::CameraExports exports;
    host::EventTally tally;
    host::CameraSession session{tally};
    ComPtr<IMFAttributes> token;
};

CameraReader::CameraReader() : session_(std::make_unique<Session>()) {}

CameraReader::~CameraReader() {
    host::HostFailure ignored;
    session_->session.Finish(ignored);
}

::testing::AssertionResult CameraReader::Start(std::uint32_t camera) {
    Session& s = *session_;
    host::HostFailure failure;
    if (!s.runtime.Start(failure) ||
        !host::LoadCameraLibrary(KEST_CAMERA_LIBRARY, s.exports, failure))
        return ::testing::AssertionFailure() << failure.message;
    if (!s.session.Activate(s.exports, kCameraClsids[camera - 1], failure) ||
        !s.session.ChooseSubtype(MFVideoFormat_RGB32, failure) ||
        !s.session.StartStreaming(failure))
        return ::testing::AssertionFailure() << failure.message;
    const host::OfferedType& type = s.session.Current();
    if (type.width != 1920 || type.height != 1080 || type.defaultStride != 7680)
        return ::testing::AssertionFailure() << "the first RGB32 type is " << type.width << "x"
                                             << type.height << " at stride " << type.defaultStride;
    if (FAILED(MFCreateAttributes(s.token.Put(), 0)))
        return ::testing::AssertionFailure() << "no token for the requests";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult CameraReader::Read(std::vector<std::uint8_t>& bytes) {
    Session& s = *session_;
    host::HostFailure failure;
    ComPtr<IMFSample> sample;
    host::SampleBytes locked;
    if (!host::RequestOneSample(s.session.Stream(), s.token.Get(), s.tally, sample, failure) ||
        !locked.Lock(sample.Get(), failure))
        return ::testing::AssertionFailure() << failure.message;
    bytes.assign(locked.Bytes().begin(), locked.Bytes().end());
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult CameraReader::Stop() {
    host::HostFailure failure;
    if (!session_->session.StopStreaming(failure))
        return ::testing::AssertionFailure() << failure.message;
    return ::testing::AssertionSuccess();
}

}  // namespace velmora::kest::camera::testing
