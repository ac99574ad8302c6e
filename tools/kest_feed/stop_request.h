// Ctrl-C and termination requests, turned into a flag the publishing loop looks at.
#pragma once

namespace velmora::kest::camera {

// SIGINT and SIGTERM on the portable target; the console control handler on Windows.
void InstallStopHandlers();
bool StopRequested();

}  // namespace velmora::kest::camera
