/*
 * Writes small RGBA pictures as PNG files for the tests without needing a compression library.
 * EncodePng lays out the rows, wraps them in a zlib stream of stored blocks and passes the result
 * to PutChunk, which adds length, type and checksum. WriteFile puts any bytes on disk, so tests
 * can also write damaged pictures and video.
 */
#include "tests/kest_feed/png_writer.h"

#include <algorithm>
#include <cstdio>

namespace velmora::kest::camera::testing {
namespace {

// Bitwise CRC-32. Subtracting the low bit from zero gives a mask of all ones or all zeros, which
// replaces a branch. As the value is inverted on entry and exit, an earlier result can be passed
// as `crc` to continue over more data.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // The shift must be signed, since the loop ends when it reaches -8.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    // Taken after the length is written: the checksum covers type and data but not the length.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace

// `pixels` must hold width * height entries, row by row; this is not checked.
std::vector<std::uint8_t> EncodePng(std::uint32_t width, std::uint32_t height,
                                    const std::vector<Rgba>& pixels) {
    std::vector<std::uint8_t> raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgba& p = pixels[std::size_t{y} * width + x];
            raw.insert(raw.end(), {p.red, p.green, p.blue, p.alpha});
        }
    }
    // zlib stream of stored blocks, then the Adler-32 of the raw bytes.
    std::vector<std::uint8_t> zlib = {0x78, 0x01};
    // The test for offset 0 lets an empty picture still get one final, empty block.
    for (std::size_t offset = 0; offset < raw.size() || offset == 0;) {
        // A stored block has a 16-bit length, hence at most 65535 bytes.
        const std::size_t length = std::min<std::size_t>(raw.size() - offset, 65535);
        const bool last = offset + length == raw.size();
        zlib.push_back(last ? 1 : 0);
        // Length and its complement go low byte first: 18 becomes 12 00 ED FF in hexadecimal.
        zlib.push_back(static_cast<std::uint8_t>(length));
        zlib.push_back(static_cast<std::uint8_t>(length >> 8));
        zlib.push_back(static_cast<std::uint8_t>(~length));
        zlib.push_back(static_cast<std::uint8_t>(~length >> 8));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
                    raw.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
        if (last)
            break;
    }
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : raw) {
        // Reducing at each byte keeps both sums below 65536, so they fit in 16 bits each.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian(zlib, (b << 16) | a);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutBigEndian(header, width);
    PutBigEndian(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", zlib);
    PutChunk(png, "IEND", {});
    return png;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing comes first so that it happens even after a failed write; it can also report data
    // that could not be flushed.
    return std::fclose(file) == 0 && written;
}

}  // namespace velmora::kest::camera::testing
