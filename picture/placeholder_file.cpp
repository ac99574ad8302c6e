/*
 * Builds and checks the header that precedes the stored pixels. Put and Get move each field byte
 * by byte, so the file is the same whatever the host's byte order. Checking is split in two so
 * that a reader can refuse a wrong header before it loads any pixels, then confirm the checksum
 * once they are in memory.
 */
#include "picture/placeholder_file.h"

#include "picture/crc32.h"

namespace velmora::kest::camera {
namespace {

// Byte offsets into the header. Each field is four bytes wide, so the last one ends at 28, which
// is kPlaceholderHeaderBytes.
enum Field : std::size_t {
    kMagic = 0,
    kVersion = 4,
    kWidth = 8,
    kHeight = 12,
    kStride = 16,
    kPixelLength = 20,
    kCrc = 24,
};

// Lowest byte first: the width 1920 (0x780) is stored as 80 07 00 00.
void Put(PlaceholderHeader& header, Field at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        header[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t Get(std::span<const std::uint8_t, kPlaceholderHeaderBytes> header, Field at) {
    // Each byte is widened to unsigned before shifting; as a promoted int, a top byte of 128 or
    // more would reach the sign bit.
    return std::uint32_t{header[at]} | std::uint32_t{header[at + 1]} << 8 |
           std::uint32_t{header[at + 2]} << 16 | std::uint32_t{header[at + 3]} << 24;
}

}  // namespace

PlaceholderHeader MakePlaceholderHeader(
    std::span<const std::uint8_t, kPlaceholderPixelBytes> picture) {
    PlaceholderHeader header{};
    Put(header, kMagic, kPlaceholderFileMagic);
    Put(header, kVersion, kPlaceholderFileVersion);
    Put(header, kWidth, kPlaceholderWidth);
    Put(header, kHeight, kPlaceholderHeight);
    Put(header, kStride, kPlaceholderStride);
    Put(header, kPixelLength, kPlaceholderPixelBytes);
    Put(header, kCrc, Crc32(picture));
    return header;
}

bool IsPlaceholderHeader(std::span<const std::uint8_t, kPlaceholderHeaderBytes> header) {
    return Get(header, kMagic) == kPlaceholderFileMagic &&
           Get(header, kVersion) == kPlaceholderFileVersion &&
           Get(header, kWidth) == kPlaceholderWidth && Get(header, kHeight) == kPlaceholderHeight &&
           Get(header, kStride) == kPlaceholderStride &&
           Get(header, kPixelLength) == kPlaceholderPixelBytes;
}

bool IsPlaceholderFile(std::span<const std::uint8_t, kPlaceholderHeaderBytes> header,
                       std::span<const std::uint8_t, kPlaceholderPixelBytes> picture) {
    // The cheap fields first: a foreign file costs no pass over the pixels.
    return IsPlaceholderHeader(header) && Get(header, kCrc) == Crc32(picture);
}

std::string PlaceholderFileName(std::uint32_t camera) {
    return "placeholder-" + std::to_string(camera) + ".bgra";
}

}  // namespace velmora::kest::camera
