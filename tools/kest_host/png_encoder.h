// PNG encoding of a 1920x1080 picture of 3-byte blue, green, red pixels, into memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmora::kest::camera::host {

// False with `error` set when the encoder refuses.
bool EncodePng(std::span<const std::uint8_t> bgr, std::uint32_t width, std::uint32_t height,
               std::vector<std::uint8_t>& png, std::string& error);

}  // namespace velmora::kest::camera::host
