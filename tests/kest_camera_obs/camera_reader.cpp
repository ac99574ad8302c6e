/*
 * Reads a camera through the camera library and judges its picture by colour. Start fills the
 * exports, the attribute object and the session that WaitForColour then uses without checking
 * them, so a successful Start has to come first. Each pass of WaitForColour requests one sample,
 * locks its bytes and compares them with the colour, until one matches, a step fails or the time
 * is up. The destructor finishes the session if one was made.
 */
#include "tests/kest_camera_obs/camera_reader.h"

#include <cstdlib>
#include <sstream>

#include "server/camera_source_clsid.h"
#include "tools/camera_host/sample_request.h"

namespace velmora::kest::camera::testing {

namespace {

// Both bytes are widened to int so the difference can go below zero: 250 against 255 gives -5,
// which a tolerance of 5 still accepts.
bool Near(std::uint8_t value, std::uint8_t expected, int tolerance) {
    return std::abs(int{value} - int{expected}) <= tolerance;
}

}  // namespace

::testing::AssertionResult CameraReader::Start(std::uint32_t camera) {
    host::HostFailure failure;
    if (!host::LoadCameraLibrary(KEST_CAMERA_LIBRARY, exports_, failure))
        return ::testing::AssertionFailure() << failure.message;
    HRESULT hr = MFCreateAttributes(token_.Put(), 0);
    if (FAILED(hr))
        return ::testing::AssertionFailure() << "MFCreateAttributes -> " << host::HresultHex(hr);
    session_ = std::make_unique<host::CameraSession>(tally_);
    // Cameras count from 1 and the table from 0, so camera 1 takes entry 0. The session is already
    // held in session_ here, so the destructor calls Finish even when this start fails.
    if (!session_->Start(exports_, kCameraClsids.at(camera - 1), MFVideoFormat_RGB32, failure))
        return ::testing::AssertionFailure() << failure.message;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult CameraReader::WaitForColour(Colour colour, int tolerance,
                                                       std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::ostringstream last;
    // At least one sample is requested, even with a limit of zero. The clock is read only between
    // samples, so one slow request can overrun the limit.
    do {
        host::HostFailure failure;
        ComPtr<IMFSample> sample;
        if (!host::RequestOneSample(session_->Stream(), token_.Get(), tally_, sample, failure))
            return ::testing::AssertionFailure() << failure.message;
        host::SampleBytes bytes;
        if (!bytes.Lock(sample.Get(), failure))
            return ::testing::AssertionFailure() << failure.message;
        const auto pixels = bytes.Bytes();
        const auto& type = session_->Current();
        if (pixels.size() < std::size_t{type.width} * type.height * 4)
            return ::testing::AssertionFailure() << "a sample of " << pixels.size() << " bytes";
        bool all = true;
        // A pixel is four bytes, blue first; the fourth is not compared. The loop ends at the
        // first pixel that is off.
        for (std::size_t at = 0; all && at + 4 <= pixels.size(); at += 4)
            all = Near(pixels[at], colour.blue, tolerance) &&
                  Near(pixels[at + 1], colour.green, tolerance) &&
                  Near(pixels[at + 2], colour.red, tolerance);
        if (all)
            return ::testing::AssertionSuccess();
        last.str("");
        last << "the last sample's first pixel is B " << int{pixels[0]} << " G " << int{pixels[1]}
             << " R " << int{pixels[2]};
    } while (std::chrono::steady_clock::now() < deadline);
    return ::testing::AssertionFailure()
           << "no sample showed R " << int{colour.red} << " G " << int{colour.green} << " B "
           << int{colour.blue} << ": " << last.str();
}

CameraReader::~CameraReader() {
    if (session_) {
        host::HostFailure failure;
        session_->Finish(failure);
    }
}

}  // namespace velmora::kest::camera::testing
