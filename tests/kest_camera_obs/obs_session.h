// Debian's libobs as OBS Studio runs it, without OBS's window: a private Xvfb started by the
// test and stopped by its process id, libobs's OpenGL module on Mesa's software renderer in
// it, OBS's colour source and the plugin loaded as OBS loads modules (the built one, or the
// one KEST_CAMERA_OBS_PLUGIN names), and every line libobs logs kept for the test to read.
#pragma once

#include <obs.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

struct _XDisplay;

namespace velmora::kest::camera::testing {

struct ProgramVideo {
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    video_format format = VIDEO_FORMAT_NV12;
};

// The colour of OBS's colour source, as bytes.
struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

class ObsSession {
  public:
    ObsSession() = default;
    ObsSession(const ObsSession&) = delete;
    ObsSession& operator=(const ObsSession&) = delete;
    // Lets go of the source, shuts libobs down and stops the X server.
    ~ObsSession();

    // `otherVirtualCamera`: an output of the virtual camera's id is registered before the
    // plugin loads, as v4l2loopback's would be. `configFolder`: the modules' settings folder,
    // kept after the session; by default one of the session's own, removed with it.
    ::testing::AssertionResult Start(const ProgramVideo& video, bool otherVirtualCamera = false,
                                     const std::filesystem::path& configFolder = {});

    // OBS's program shows a colour source of this colour over the whole canvas.
    void ShowColour(Colour colour);

    // The modules' own settings folder (obs_module_config_path's).
    const std::filesystem::path& ConfigFolder() const { return configFolder_; }

    // Whether libobs has logged a line that holds `text`, waiting at most `limit`.
    bool WaitForLog(const std::string& text, std::chrono::milliseconds limit);
    std::string Log() const;

  private:
    static void KeepLine(int level, const char* format, va_list arguments, void* session);

    ChildProcess xServer_;
    _XDisplay* display_ = nullptr;
    std::filesystem::path configFolder_;
    bool keepConfig_ = false;
    bool started_ = false;
    obs_source_t* colour_ = nullptr;
    // libobs logs from any of its threads.
    mutable std::mutex mutex_;
    std::condition_variable logged_;
    std::vector<std::string> lines_;
};

}  // namespace velmora::kest::camera::testing
