// A helper program that a test starts beside itself and waits for.
#pragma once

#include <string>
#include <vector>

namespace velmora::kest::camera::testing {

class HelperProcess {
  public:
    HelperProcess() = default;
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;
    // Ends a helper that is still running, so that a failed test leaves nothing behind.
    ~HelperProcess();

    // Starts `program`, which lies in the same folder as the running test program.
    bool Start(const std::string& program, const std::vector<std::string>& arguments);
    // Without waiting: whether the helper has ended (its exit code is then kept).
    bool HasExited();
    // Waits for the end; the exit code, or -1 when it did not end normally.
    int Wait();

  private:
#ifdef _WIN32
    void* process_ = nullptr;
#else
    int pid_ = -1;
#endif
    bool exited_ = false;
    int exitCode_ = -1;
};

}  // namespace velmora::kest::camera::testing
