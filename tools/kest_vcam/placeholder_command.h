// kest-vcam placeholder: camera N's own placeholder file made from an image, or removed so
// that the camera draws its own again.
#pragma once

#include <cstdio>
#include <filesystem>

#include "tools/kest_vcam/placeholder_options.h"

namespace velmora::kest::vcam {

// `file` is the camera's placeholder file (camera::PlaceholderFilePath); its folder is
// made or checked first. The exit code of vcam_run.h.
int RunPlaceholder(const PlaceholderOptions& options, const std::filesystem::path& file,
                   std::FILE* out, std::FILE* err);

}  // namespace velmora::kest::vcam
