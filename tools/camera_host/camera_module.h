// The system's loader for the camera library: the only part of loading that differs between
// the targets. The module stays loaded until the process ends unless the load is given up.
#pragma once

#include <string>

namespace velmora::kest::camera::host {

// Null with `reason` set when the file cannot be loaded.
void* OpenCameraModule(const std::string& path, std::string& reason);
void* FindCameraExport(void* module, const char* name);
void CloseCameraModule(void* module);

// KestCamera.dll or libKestCamera.so in the folder of the running program.
std::string LibraryBesideHost();

}  // namespace velmora::kest::camera::host
