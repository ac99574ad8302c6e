// A camera read as its consumers read it: the camera library loaded by path, one camera's
// stream started in RGB32 and its samples requested one by one.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "tests/kest_camera_obs/obs_session.h"
#include "tools/camera_host/camera_library.h"
#include "tools/camera_host/camera_session.h"
#include "tools/camera_host/event_tally.h"

namespace velmora::kest::camera::testing {

class CameraReader {
  public:
    CameraReader() = default;
    CameraReader(const CameraReader&) = delete;
    CameraReader& operator=(const CameraReader&) = delete;
    ~CameraReader();

    ::testing::AssertionResult Start(std::uint32_t camera);
    // Requests samples until one shows `colour` in every pixel, each channel within
    // `tolerance`, for at most `limit`; a failure describes the last sample's first pixel.
    ::testing::AssertionResult WaitForColour(Colour colour, int tolerance,
                                             std::chrono::milliseconds limit);

  private:
    host::CameraExports exports_;
    host::EventTally tally_;
    std::unique_ptr<host::CameraSession> session_;
    ComPtr<IMFAttributes> token_;
};

}  // namespace velmora::kest::camera::testing
