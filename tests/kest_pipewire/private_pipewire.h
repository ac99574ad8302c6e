// A PipeWire session of the test's own: XDG_RUNTIME_DIR in a fresh folder, a session bus
// (WirePlumber needs one), the PipeWire daemon and WirePlumber, each a child of the test,
// waited for with a bound and stopped by its process id. While it lives, this process's
// environment points every program it starts at that session.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

namespace velmora::kest::camera::testing {

class PrivatePipeWire {
  public:
    PrivatePipeWire() = default;
    PrivatePipeWire(const PrivatePipeWire&) = delete;
    PrivatePipeWire& operator=(const PrivatePipeWire&) = delete;
    // Stops the daemons in the reverse order of their start and removes the folder.
    ~PrivatePipeWire();

    ::testing::AssertionResult Start();
    // The PipeWire daemon ended at once, as a crash would end it.
    void KillDaemon();

    const std::filesystem::path& Folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
    std::vector<std::pair<std::string, std::string>> savedEnvironment_;
    ChildProcess bus_;
    ChildProcess daemon_;
    ChildProcess sessionManager_;
};

// pw-dump's whole output, or empty when it failed.
std::string PipeWireDump();

// Polls `condition` every 20 ms until it holds or `limit` has passed.
template <class Condition>
bool WaitUntil(std::chrono::milliseconds limit, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace velmora::kest::camera::testing
