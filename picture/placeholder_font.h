// The font the portable placeholder draws its caption with.
#pragma once

#include <optional>
#include <string>

namespace velmora::kest::camera {

struct PlaceholderFontFile {
    std::string path;
    int faceIndex;
};

// Asks fontconfig for "Segoe UI", semi-bold, upright, normal width, and returns its best
// substitute on this machine; empty when fontconfig cannot be loaded or offers nothing.
// Nothing is kept: the configuration is built and freed by each call.
std::optional<PlaceholderFontFile> FindPlaceholderFont();

}  // namespace velmora::kest::camera
