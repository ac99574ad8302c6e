/*
 * Reads a PNG file whole into memory, checks its signature and passes the bytes to the platform
 * decoder. Failures to open, read or allocate while decoding are kept apart from content that is
 * not acceptable, since callers choose an exit code by it.
 */
#include "tools/kest_feed/still_picture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace velmora::kest::camera {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Lets the unique_ptr close the file on each return path.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

}  // namespace

PngLoad LoadPng(const std::string& path, StillPicture& picture, std::string& error) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + Quoted(path) + ": " + std::strerror(errno);
        return PngLoad::Unreadable;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        if (got == 0)
            break;
        // Tested before the chunk is appended, so the buffer never holds more than the limit; a
        // file of exactly 256 MiB passes.
        if (bytes.size() + got > kMaxPngFileBytes) {
            error = Quoted(path) + " is larger than a picture this tool reads (256 MiB)";
            return PngLoad::NotUnderstood;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // A read of 0 bytes ends the loop on an error too.
    if (std::ferror(file.get())) {
        error = "cannot read " + Quoted(path) + ": " + std::strerror(errno);
        return PngLoad::Unreadable;
    }
    bool decoded = false;
    try {
        // The size test comes first, so memcmp never reads past a shorter file.
        decoded = bytes.size() >= sizeof kPngSignature &&
                  std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0 &&
                  DecodePng(bytes, picture);
    } catch (const std::bad_alloc&) {
        error = "not enough memory to read " + Quoted(path);
        return PngLoad::Unreadable;
    }
    if (!decoded) {
        error = Quoted(path) + " is not a valid PNG picture";
        return PngLoad::NotUnderstood;
    }
    return PngLoad::Loaded;
}

}  // namespace velmora::kest::camera
