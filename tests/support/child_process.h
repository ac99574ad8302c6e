// The one way the tests start other programs: a child process with its arguments passed
// through exactly, its output captured with LF line ends, a stop request as a user would
// send it, a wait with a limit, and a kill. The owner ends a child that still runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::kest::camera::testing {

enum class ChildOutput {
    Inherited,  // the test's own standard output and error
    Separate,   // captured: Output() the standard output, Errors() the standard error
    Merged,     // captured: both streams in Output(), in the order the child wrote them
};

class ChildProcess {
  public:
    ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills a child that still runs, so that a failed test leaves nothing behind.
    ~ChildProcess();

    // `program` is a path, or a bare name looked up as the system does (PATH, or Windows'
    // search order). Once per object.
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               ChildOutput output = ChildOutput::Inherited);

    // Without waiting: whether the child has ended (its exit code is then kept).
    bool HasExited();
    // False when the child still runs after `limit`.
    bool WaitFor(std::chrono::milliseconds limit);
    // The exit code, or -1 when the child did not end by itself (a signal, or Kill()).
    int Wait();
    // Asks for the end as a user would: SIGTERM, or Ctrl-Break to the child's own process
    // group on Windows. False when the request could not be sent.
    bool RequestStop();
    // Ends the child at once and waits for it.
    void Kill();

    // What the child has written so far, complete once it has ended; CR LF read as LF.
    std::string Output() const { return output_.Text(); }
    std::string Errors() const { return errors_.Text(); }

  private:
    // One captured stream, filled by a reader thread while the owner reads it.
    class Captured {
      public:
        void Append(const char* bytes, std::size_t count);
        std::string Text() const;

      private:
        mutable std::mutex mutex_;
        std::string bytes_;
    };
    // The platform's owners of the process, its pipes and their reader threads.
    struct Running;

    void Ended(int exitCode);

    Captured output_;
    Captured errors_;
    // After the streams: ended and joined before they go.
    std::unique_ptr<Running> running_;
    bool exited_ = false;
    int exitCode_ = -1;
};

// A run to the end, waited for without limit.
struct ChildResult {
    bool started = false;
    int exitCode = -1;
    std::string output;
    std::string errors;
};
ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     ChildOutput output);

// The path of `program` (".exe" added on Windows) in the running test program's folder.
std::string ProgramBesideThisOne(const std::string& program);

}  // namespace velmora::kest::camera::testing
