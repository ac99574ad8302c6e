// kest-feed run as a child process of the test, and the temporary files its tests write.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace velmora::kest::camera::testing {

// kest-feed in the test program's own folder.
std::string FeedProgram();

// Runs kest-feed to its end: exit code, standard output and standard error apart.
ChildResult RunFeedProcess(const std::vector<std::string>& arguments);

// A file name in the temporary folder that no other test process uses.
std::string TemporaryPath(const std::string& suffix);

}  // namespace velmora::kest::camera::testing
