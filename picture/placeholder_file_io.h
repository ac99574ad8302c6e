// Reading and writing the placeholder file (placeholder_file.h), and where each camera's is.
// The reader runs inside the camera's service on a file that others may have planted or be
// changing: it follows no link, waits on nothing but a regular file's bytes, reads exactly
// the size the format has, and decodes nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace velmora::kest::camera {

// Camera `camera`'s file; empty when its folder cannot be found. Windows: the
// "Kest Camera" folder of the machine's program data. Portable: the folder that the
// registry's HKEY_LOCAL_MACHINE\SOFTWARE\Kest Camera value "PlaceholderFolder" names.
std::filesystem::path PlaceholderFilePath(std::uint32_t camera);

// True with the file's picture in the first kPlaceholderPixelBytes bytes of `frame` when `file` is
// a regular file (no link, no reparse point) holding exactly a valid placeholder file. False on any
// fault, with those bytes of `frame` in any state: the caller draws over them.
bool ReadPlaceholderFile(const std::filesystem::path& file, std::span<std::uint8_t> frame);

// Writes `picture` (a whole 1920x1080 BGRA frame) as `file`, through a temporary file in
// the same folder renamed over it, so that a reader sees the old file or the new one and
// never part of either. 0, or the system's error code (errno, or GetLastError on Windows).
int WritePlaceholderFile(const std::filesystem::path& file, std::span<const std::uint8_t> picture);

}  // namespace velmora::kest::camera
