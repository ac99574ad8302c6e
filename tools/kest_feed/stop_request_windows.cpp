/*
 * Records console stop events in a flag that the feed loops poll; it is atomic because Windows
 * runs the handler on its own thread.
 */
#include <atomic>

#include "platform/api.h"
#include "tools/kest_feed/stop_request.h"

namespace velmora::kest::camera {
namespace {

std::atomic<bool> stopRequested{false};

BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            stopRequested.store(true, std::memory_order_relaxed);
            // TRUE marks the event as handled, so Ctrl-C does not end the process at once.
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void InstallStopHandlers() {
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool StopRequested() {
    return stopRequested.load(std::memory_order_relaxed);
}

}  // namespace velmora::kest::camera
