// The camera's own thread: the only one that calls the camera. PipeWire's loop tells it
// which type to stream and whether to, and hands it empty buffers; it makes each buffer's
// picture with a sample request and hands the buffer back filled, so that the loop never
// waits for a request, a conversion or a copy.
#pragma once

#include <pipewire/pipewire.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tools/camera_host/camera_session.h"
#include "tools/camera_host/event_tally.h"
#include "tools/camera_host/host_failure.h"
#include "tools/kest_pipewire/video_formats.h"

namespace velmora::kest::camera::pipewire {

class FrameWorker {
  public:
    // More than a stream ever negotiates.
    static constexpr std::size_t kMaxBuffers = 16;

    // `wake` is called on the worker's thread after a buffer is filled or a failure; it must
    // only signal the loop.
    FrameWorker(host::CameraSession& session, host::EventTally& tally, std::function<void()> wake);
    FrameWorker(const FrameWorker&) = delete;
    FrameWorker& operator=(const FrameWorker&) = delete;
    ~FrameWorker();

    bool Start(host::HostFailure& failure);
    // Ends the thread once its current step is done; buffers it held are forgotten.
    void Stop();

    // What the camera should do, and in which of the node's formats its pictures go out; the
    // worker gets there in its own time.
    void Want(NodeFormat format, bool streaming);
    void WantStopped();

    // False while a buffer handed over earlier is not yet being filled, or after a failure.
    bool ReadyForBuffer();
    void Fill(pw_buffer* buffer);
    // The buffers filled since the last call, in order; `into` must hold kMaxBuffers.
    std::size_t TakeFilled(std::span<pw_buffer*, kMaxBuffers> into);
    // PipeWire frees `buffer`: the worker lets go of it, waiting at most for a copy into it
    // already under way.
    void Withdraw(pw_buffer* buffer);

    std::optional<host::HostFailure> Failure();

  private:
    // The camera's state as the worker has made it.
    enum class CameraState { Stopped, Streaming, Failed };

    void Run();
    bool Apply(std::optional<std::size_t> type, bool streaming, host::HostFailure& failure);
    bool MakeFrame(pw_buffer* buffer, host::HostFailure& failure);
    bool Settled() const;

    host::CameraSession& session_;
    host::EventTally& tally_;
    std::function<void()> wake_;
    ComPtr<IMFAttributes> token_;
    std::thread thread_;

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable copied_;
    bool quit_ = false;
    std::optional<std::size_t> wantedType_;
    spa_video_format wantedFormat_ = SPA_VIDEO_FORMAT_UNKNOWN;
    bool wantStreaming_ = false;
    std::optional<std::size_t> chosenType_;
    CameraState state_ = CameraState::Stopped;
    pw_buffer* pending_ = nullptr;  // handed over, not yet taken
    pw_buffer* held_ = nullptr;     // taken: its sample is being made
    bool copying_ = false;          // the held buffer's memory is being written
    std::array<pw_buffer*, kMaxBuffers> filled_{};
    std::size_t filledCount_ = 0;
    std::optional<host::HostFailure> failure_;
    std::uint64_t frames_ = 0;  // worker thread only
};

}  // namespace velmora::kest::camera::pipewire
