// kest-pipewire --placeholder: a camera's own placeholder picture on Linux, as kest-vcam
// placeholder sets it on Windows. The file goes into the user's configuration folder, and the
// registry stand-in's "PlaceholderFolder" value names that folder, as the camera looks it up.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace velmora::kest::camera::pipewire {

enum PlaceholderExit : int {
    kPlaceholderSet = 0,
    kPlaceholderFailed = 1,    // a system call failed; the line names it
    kPlaceholderBadImage = 4,  // the picture cannot be read or is no PNG
    kPlaceholderRefused = 5,   // the folder is a link, no folder, or someone else's
};

// <configuration>/kest-camera/placeholders beside the registry stand-in; empty without a home.
std::filesystem::path PlaceholderFolder();

// Writes camera `camera`'s placeholder file from the PNG `picture`, fitted into the frame, or
// removes it when `picture` is empty so that the camera draws its own again.
int SetPlaceholder(std::uint32_t camera, const std::string& picture, std::FILE* out,
                   std::FILE* err);

}  // namespace velmora::kest::camera::pipewire
