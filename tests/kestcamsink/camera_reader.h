// One camera of the camera library read as an app reads it: loaded by path, started in
// 1920x1080 RGB32, and its samples' bytes taken one request at a time. The platform's
// declarations stay out of this header: GLib's TRUE and FALSE are macros that would clash.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::kest::camera::testing {

class CameraReader {
  public:
    CameraReader();
    CameraReader(const CameraReader&) = delete;
    CameraReader& operator=(const CameraReader&) = delete;
    ~CameraReader();

    ::testing::AssertionResult Start(std::uint32_t camera);
    // The next sample's bytes, rows top first at 7680 bytes.
    ::testing::AssertionResult Read(std::vector<std::uint8_t>& bytes);
    // Stops the stream: the camera's heartbeat stops with it.
    ::testing::AssertionResult Stop();

  private:
    struct Session;
    std::unique_ptr<Session> session_;
};

}  // namespace velmora::kest::camera::testing
