// The output that feeds a Kest Camera from OBS: OBS's raw program video (or whatever video
// the output is given), each frame published through the producer SDK with OBS's timestamp.
#pragma once

#include <obs.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "producer/producer_client.h"
#include "tools/kest_camera_obs/frame_layout.h"

namespace velmora::kest::camera::obs {

// The output's own id, for the Tools menu and for anyone who creates it by name.
inline constexpr const char* kCameraOutputId = "kest_camera_output";
// The id OBS's "Start Virtual Camera" looks up; registered only where no other output has it.
inline constexpr const char* kVirtualCameraOutputId = "virtualcam_output";
// The key of libobs's private data by which OBS's frontend learns that it may offer it.
inline constexpr const char* kVirtualCameraAvailable = "vcamEnabled";

enum class ConsumerState { Unknown, NoneReading, Reading };

class CameraOutput {
  public:
    explicit CameraOutput(obs_output_t* output) : output_(output) {}

    bool Start(std::uint32_t camera);
    void Stop();
    // The part of Start after OBS agreed: frames of `layout` go to `producer`'s camera.
    void Arm(ProducerClient producer, const FrameLayout& layout, std::uint32_t camera);
    // On OBS's video thread.
    void Publish(const video_data& frame);

    obs_output_t* Handle() const { return output_; }
    // The camera being fed, 0 while stopped.
    std::uint32_t Camera() const { return camera_.load(); }
    ConsumerState Consumer() const { return consumer_.load(); }

  private:
    void Report(KestProducerResult result);

    obs_output_t* output_;
    // OBS ends the data capture on a thread of its own, so a frame may still come after Stop;
    // the handle is taken and dropped under the lock, and a frame without one is not sent.
    std::mutex mutex_;
    ProducerClient producer_;
    FrameLayout layout_{};
    KestProducerResult lastFailure_ = KEST_PRODUCER_OK;
    std::atomic<std::uint32_t> camera_{0};
    std::atomic<ConsumerState> consumer_{ConsumerState::Unknown};
};

// The camera a default-made output feeds (the frontend makes the virtual camera's output
// without settings): the number last chosen in the Tools dialog, 1 at first.
// Numbers outside 1 to KEST_PRODUCER_CAMERA_COUNT leave the choice as it was.
void SetChosenCamera(long long camera);
std::uint32_t ChosenCamera();

// Registers kCameraOutputId.
void RegisterCameraOutput();
// Registers the same output as kVirtualCameraOutputId, and tells the frontend it may offer
// it, unless an output of that id exists (v4l2loopback's, once its module loaded). True when
// it did. Only once every module has loaded, so that another virtual camera keeps the id.
bool RegisterAsVirtualCameraWhereFree();

}  // namespace velmora::kest::camera::obs
