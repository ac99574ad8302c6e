// A tool program started by its full path, with its standard output and error captured in a
// file, so that a test can read what the tool said.
#pragma once

#include <string>
#include <vector>

namespace velmora::kest::camera::testing {

class ToolProcess {
  public:
    ToolProcess() = default;
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;
    // Ends a tool that still runs, so that a failed test leaves nothing behind.
    ~ToolProcess();

    // `outputPath` receives standard output and standard error.
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& outputPath);
    bool HasExited();
    // The exit code, or -1 when the tool did not end normally.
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

struct ToolResult {
    int exitCode = -1;
    std::string output;
};

// Runs the tool to its end; its output with line ends as LF alone.
ToolResult RunTool(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& outputPath);

std::string ReadWholeFile(const std::string& path);

}  // namespace velmora::kest::camera::testing
