// CRC-32 as zlib and PNG compute it (reflected polynomial 0xEDB88320, all ones in and out),
// so that any common tool can check a stored value.
#pragma once

#include <cstdint>
#include <span>

namespace velmora::kest::camera {

std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

}  // namespace velmora::kest::camera
