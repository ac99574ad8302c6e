/*
 * Sets up the client side of PipeWire and turns the two events that end a run, a closed connection
 * and a stop signal, into state the owner can read. Connect builds the loop, the context and the
 * core in that order, and StopOnSignals needs the loop Connect made. Both callbacks run from that
 * loop, record why it ends in lost_ or stopped_, and then quit it.
 */
#include "tools/kest_pipewire/pipewire_connection.h"

#include <spa/utils/result.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "tools/kest_pipewire/remote_location.h"

namespace velmora::kest::camera::pipewire {

void BlockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // The loop's signal source receives these signals only while they are blocked; unblocked,
    // their default action would end the process before any cleanup.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

PipeWireConnection::PipeWireConnection() {
    pw_init(nullptr, nullptr);
}

PipeWireConnection::~PipeWireConnection() {
    // Each pointer is tested because Connect may have stopped part way. The listener goes first,
    // so that disconnecting cannot call back into this object.
    if (core_ != nullptr) {
        spa_hook_remove(&coreListener_);
        pw_core_disconnect(core_);
    }
    if (context_ != nullptr)
        pw_context_destroy(context_);
    if (mainLoop_ != nullptr)
        pw_main_loop_destroy(mainLoop_);
    pw_deinit();
}

// On failure the parts already made stay in their members for the destructor to release.
bool PipeWireConnection::Connect(host::HostFailure& failure) {
    mainLoop_ = pw_main_loop_new(nullptr);
    if (mainLoop_ == nullptr) {
        failure = {host::kExitCallFailed,
                   std::string("cannot make PipeWire's main loop: ") + spa_strerror(-errno)};
        return false;
    }
    context_ = pw_context_new(pw_main_loop_get_loop(mainLoop_), nullptr, 0);
    if (context_ == nullptr) {
        failure = {host::kExitCallFailed,
                   std::string("cannot make a PipeWire context: ") + spa_strerror(-errno)};
        return false;
    }
    core_ = pw_context_connect(context_, nullptr, 0);
    if (core_ == nullptr) {
        // The library answers "host is down" for a socket that is missing or not listened on.
        const int error = errno;
        failure = {host::kExitCallFailed,
                   ConnectFailureLine(CurrentRemoteEnvironment(), error == EHOSTDOWN
                                                                      ? "no daemon answers there"
                                                                      : spa_strerror(-error))};
        return false;
    }
    // Static because the listener keeps a pointer to this table and does not copy it.
    static const pw_core_events events = [] {
        pw_core_events table{};
        table.version = PW_VERSION_CORE_EVENTS;
        table.error = &PipeWireConnection::OnCoreError;
        return table;
    }();
    pw_core_add_listener(core_, &coreListener_, &events, this);
    return true;
}

bool PipeWireConnection::StopOnSignals(host::HostFailure& failure) {
    pw_loop* loop = pw_main_loop_get_loop(mainLoop_);
    if (pw_loop_add_signal(loop, SIGINT, &PipeWireConnection::OnSignal, this) == nullptr ||
        pw_loop_add_signal(loop, SIGTERM, &PipeWireConnection::OnSignal, this) == nullptr) {
        failure = {host::kExitCallFailed, "cannot watch for SIGINT and SIGTERM"};
        return false;
    }
    return true;
}

void PipeWireConnection::OnCoreError(void* data, std::uint32_t id, int, int result,
                                     const char* message) {
    auto* connection = static_cast<PipeWireConnection*>(data);
    // Errors about single objects come to their own listeners.
    if (id != PW_ID_CORE)
        return;
    // Only a closed connection ends the camera. The daemon reports other faults on the core
    // too, such as a message to an object that has just gone; the camera serves on, saying so.
    if (result != -EPIPE) {
        std::fprintf(stderr, "kest-pipewire: PipeWire reported: %s\n",
                     message != nullptr ? message : spa_strerror(result));
        return;
    }
    // The first loss is kept if the error is reported again.
    if (!connection->lost_)
        connection->lost_ =
            host::HostFailure{host::kExitCallFailed, "PipeWire went away (its connection closed)"};
    pw_main_loop_quit(connection->mainLoop_);
}

// Called by the loop as an ordinary callback and not in signal context, so a plain bool is enough.
void PipeWireConnection::OnSignal(void* data, int) {
    auto* connection = static_cast<PipeWireConnection*>(data);
    connection->stopped_ = true;
    pw_main_loop_quit(connection->mainLoop_);
}

}  // namespace velmora::kest::camera::pipewire
