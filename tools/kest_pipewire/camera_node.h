// The camera as one PipeWire video source node: its formats offered as the camera's media
// types and the I420 made from its RGB32 (video_formats.h), the negotiated one's type set on
// the camera, the camera started while a consumer streams and stopped while none does, and
// one buffer handed to the camera's worker on every tick of its own timer. Every callback
// here runs on PipeWire's loop and only hands work over: the worker makes the pictures, the
// loop dequeues and queues.
#pragma once

#include <pipewire/pipewire.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tools/camera_host/camera_session.h"
#include "tools/camera_host/event_tally.h"
#include "tools/camera_host/host_failure.h"
#include "tools/kest_pipewire/frame_worker.h"
#include "tools/kest_pipewire/node_links.h"
#include "tools/kest_pipewire/video_formats.h"

namespace velmora::kest::camera::pipewire {

class CameraNode {
  public:
    // `quit` is the loop that a failure inside a callback ends.
    CameraNode(host::CameraSession& session, host::EventTally& tally, pw_main_loop* quit);
    CameraNode(const CameraNode&) = delete;
    CameraNode& operator=(const CameraNode&) = delete;
    ~CameraNode();

    // The node `nodeName`, listed by apps as `description`.
    bool Create(pw_core* core, const std::string& nodeName, const std::string& description,
                host::HostFailure& failure);
    // Disconnects and destroys the stream; the camera is stopped by its session's Finish.
    void Destroy();

    // The first failure that ended the loop, if one did.
    const std::optional<host::HostFailure>& Failure() const { return failure_; }
    void Fail(host::HostFailure failure);

    std::uint64_t Served() const { return served_; }
    std::uint64_t Dropped() const { return dropped_; }

  private:
    static void OnStateChanged(void* data, pw_stream_state old, pw_stream_state state,
                               const char* error);
    static void OnParamChanged(void* data, std::uint32_t id, const spa_pod* param);
    static void OnRemoveBuffer(void* data, pw_buffer* buffer);
    static void OnProcess(void* data);
    static void OnTimer(void* data, std::uint64_t expirations);
    static void OnWorkerWake(void* data, std::uint64_t count);
    static void OnRenew(void* data, std::uint64_t count);

    void Negotiated(const spa_pod* param);
    bool Connect(host::HostFailure& failure);
    void LastLinkGone();
    void Forgotten();
    void OfferFormats(std::optional<std::size_t> only);
    void Streaming();
    void Paused();
    void Tick();
    void HandBuffer();
    void QueueFilled();
    void SetTimer(bool running);

    host::CameraSession& session_;
    pw_main_loop* quit_;
    pw_core* core_ = nullptr;
    std::string nodeName_;
    std::string description_;
    pw_loop* loop_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_hook streamListener_{};
    spa_source* timer_ = nullptr;
    spa_source* workerWake_ = nullptr;
    spa_source* renew_ = nullptr;
    FrameWorker worker_;
    NodeLinks links_;
    std::vector<NodeFormat> formats_;
    // An index into formats_.
    std::optional<std::size_t> negotiatedFormat_;
    bool streaming_ = false;
    bool tickOwed_ = false;
    bool destroying_ = false;
    bool reconnecting_ = false;
    std::uint64_t served_ = 0;
    std::uint64_t dropped_ = 0;
    std::optional<host::HostFailure> failure_;
};

}  // namespace velmora::kest::camera::pipewire
