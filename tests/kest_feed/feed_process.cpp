/*
 * Runs the kest-feed program for the tests and makes up names for their temporary files: the
 * process number keeps processes apart, the counter keeps calls within one process apart.
 */
#include "tests/kest_feed/feed_process.h"

#include <atomic>

#include "platform/api.h"
#include "tests/support/object_names.h"

namespace velmora::kest::camera::testing {
namespace {

std::atomic<int> fileCounter{0};

}  // namespace

std::string FeedProgram() {
    return ProgramBesideThisOne("kest-feed");
}

ChildResult RunFeedProcess(const std::vector<std::string>& arguments) {
    return RunChild(FeedProgram(), arguments, ChildOutput::Separate);
}

std::string TemporaryPath(const std::string& suffix) {
#ifdef _WIN32
    char folder[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof folder, folder);
    // A failed call or a path too long for the buffer gives an empty base, so the name is then
    // relative to the current folder.
    std::string base = length > 0 && length < sizeof folder ? std::string(folder, length) : "";
#else
    std::string base = "/tmp/";
#endif
    return base + "kest-feed-test-" + std::to_string(ProcessId()) + "-" +
           std::to_string(fileCounter.fetch_add(1)) + suffix;
}

}  // namespace velmora::kest::camera::testing
