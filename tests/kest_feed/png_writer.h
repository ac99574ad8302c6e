// A minimal PNG encoder for tests (RGBA, 8 bits, stored deflate blocks), so that both
// targets' decoders get the same known file without any encoder library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::kest::camera::testing {

struct Rgba {
    std::uint8_t red, green, blue, alpha;
};

std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height,
                                    const std::vector<Rgba>& pixels);

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace velmora::kest::camera::testing
