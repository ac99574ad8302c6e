// PipeWire's client side for the length of a run: the library, a main loop, a context and
// the connection to the daemon, each released in the reverse order of its making.
#pragma once

#include <pipewire/pipewire.h>

#include <optional>

#include "tools/camera_host/host_failure.h"

namespace velmora::kest::camera::pipewire {

class PipeWireConnection {
  public:
    PipeWireConnection();
    PipeWireConnection(const PipeWireConnection&) = delete;
    PipeWireConnection& operator=(const PipeWireConnection&) = delete;
    ~PipeWireConnection();

    // The failure line names where the daemon's socket was looked for.
    bool Connect(host::HostFailure& failure);
    // SIGINT and SIGTERM end the loop: a clean stop. Both must be blocked in every thread.
    bool StopOnSignals(host::HostFailure& failure);

    pw_main_loop* MainLoop() const { return mainLoop_; }
    pw_core* Core() const { return core_; }
    // The daemon gone or the connection broken; the loop has been ended.
    const std::optional<host::HostFailure>& Lost() const { return lost_; }
    bool Stopped() const { return stopped_; }

  private:
    static void OnCoreError(void* data, std::uint32_t id, int seq, int result, const char* message);
    static void OnSignal(void* data, int signal);

    pw_main_loop* mainLoop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    spa_hook coreListener_{};
    bool stopped_ = false;
    std::optional<host::HostFailure> lost_;
};

// Blocks SIGINT and SIGTERM in the calling thread, before any other thread exists, so that
// the threads made later inherit the block and only the loop's signal source takes them.
void BlockStopSignals();

}  // namespace velmora::kest::camera::pipewire
