// kest-feed started as its own process, with its standard output and error kept in files.
#pragma once

#include <string>
#include <vector>

namespace velmora::kest::camera::testing {

class FeedProcess {
  public:
    FeedProcess();
    FeedProcess(const FeedProcess&) = delete;
    FeedProcess& operator=(const FeedProcess&) = delete;
    // Ends a feed that still runs and removes the output files.
    ~FeedProcess();

    bool Start(const std::vector<std::string>& arguments);
    bool HasExited();
    // The exit code, or -1 when the program did not end normally.
    int Wait();
    // Asks for the end as a user would: SIGTERM, or Ctrl-Break on Windows.
    bool RequestStop();

    std::string Output() const;
    std::string Errors() const;

  private:
    std::string outPath_;
    std::string errPath_;
#ifdef _WIN32
    void* process_ = nullptr;
    unsigned long processId_ = 0;
#else
    int pid_ = -1;
#endif
    bool exited_ = false;
    int exitCode_ = -1;
};

// Runs kest-feed to its end: exit code, standard output and standard error.
struct FeedResult {
    int exitCode = -1;
    std::string output;
    std::string errors;
};
FeedResult RunFeedProcess(const std::vector<std::string>& arguments);

// A file name in the temporary folder that no other test process uses.
std::string TemporaryPath(const std::string& suffix);

}  // namespace velmora::kest::camera::testing
