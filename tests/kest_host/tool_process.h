// A tool program run to its end by its full path, with what it wrote on both streams, and
// the files it wrote read back whole.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace velmora::kest::camera::testing {

// Standard output and standard error in one, as a user sees them.
ChildResult RunTool(const std::string& program, const std::vector<std::string>& arguments);

std::string ReadWholeFile(const std::string& path);

}  // namespace velmora::kest::camera::testing
