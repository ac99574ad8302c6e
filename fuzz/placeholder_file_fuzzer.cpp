// Hostile files under a camera's placeholder name, read the way a start of streaming reads
// them: any header, any length, a picture of repeated input bytes with its CRC-32 right or
// wrong, and a directory, a symbolic link to a good file or a FIFO in place of the file.
// The reader must take exactly the files whose every byte is a valid placeholder file and
// then give their picture byte for byte; anything else it refuses, without hanging.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "picture/crc32.h"
#include "picture/placeholder_file.h"
#include "picture/placeholder_file_io.h"

namespace velmora::kest::camera {
namespace {

enum class Kind : std::uint8_t { Regular, Directory, Link, Fifo, kMaxValue = Fifo };

// Made at the first input, removed when the fuzzer exits.
class Folder {
  public:
    Folder() {
        // In memory where the system has it: every input writes a whole file.
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        path_ = base / ("kest-placeholder-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(path_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The header and the picture, cut or padded (with zeros) to `length` bytes.
void WriteFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& header,
               const std::vector<std::uint8_t>& picture, std::size_t length) {
    FILE* out = std::fopen(file.c_str(), "wb");
    KEST_FUZZ_CHECK(out != nullptr);
    const std::size_t headerPart = std::min(length, header.size());
    const std::size_t picturePart = std::min(length - headerPart, picture.size());
    KEST_FUZZ_CHECK(std::fwrite(header.data(), 1, headerPart, out) == headerPart);
    KEST_FUZZ_CHECK(std::fwrite(picture.data(), 1, picturePart, out) == picturePart);
    for (std::size_t padding = headerPart + picturePart; padding < length; ++padding)
        KEST_FUZZ_CHECK(std::fputc(0, out) == 0);
    KEST_FUZZ_CHECK(std::fclose(out) == 0);
}

// The bytes `pattern` repeated over a whole frame.
void FillPicture(const std::vector<std::uint8_t>& pattern, std::vector<std::uint8_t>& picture) {
    picture.resize(kPlaceholderPixelBytes);
    std::size_t filled = std::min(pattern.size(), picture.size());
    std::memcpy(picture.data(), pattern.data(), filled);
    while (filled < picture.size()) {
        const std::size_t copy = std::min(filled, picture.size() - filled);
        std::memcpy(picture.data() + filled, picture.data(), copy);
        filled += copy;
    }
}

}  // namespace
}  // namespace velmora::kest::camera

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora::kest::camera;
    FuzzedDataProvider input(data, size);
    const Kind kind = input.ConsumeEnum<Kind>();
    const bool rightCrc = input.ConsumeBool();
    const bool tiny = input.ConsumeBool();
    const int lengthDelta = input.ConsumeIntegralInRange<int>(-64, 64);
    const std::size_t tinyLength = input.ConsumeIntegralInRange<std::size_t>(0, 64);
    std::vector<std::uint8_t> header = input.ConsumeBytes<std::uint8_t>(kPlaceholderHeaderBytes);
    header.resize(kPlaceholderHeaderBytes, 0);
    std::vector<std::uint8_t> pattern = input.ConsumeRemainingBytes<std::uint8_t>();
    if (pattern.empty())
        pattern.push_back(0);

    static std::vector<std::uint8_t> picture;
    FillPicture(pattern, picture);
    const std::span<const std::uint8_t, kPlaceholderPixelBytes> pixels(picture.data(),
                                                                       kPlaceholderPixelBytes);
    // Independently of the reader: the header is valid only as exactly these bytes.
    const std::uint32_t crc = Crc32(pixels);
    std::uint8_t expectedHeader[kPlaceholderHeaderBytes];
    const std::uint32_t fields[] = {0x4648504B, 1, 1920, 1080, 7680, 8294400, crc};
    for (std::size_t field = 0; field < 7; ++field) {
        for (std::size_t i = 0; i < 4; ++i)
            expectedHeader[4 * field + i] = static_cast<std::uint8_t>(fields[field] >> (8 * i));
    }
    if (rightCrc)
        std::memcpy(header.data() + 24, expectedHeader + 24, 4);
    const std::size_t length =
        tiny ? tinyLength
             : static_cast<std::size_t>(static_cast<long>(kPlaceholderFileBytes) + lengthDelta);

    static const Folder scratch;
    const std::filesystem::path& folder = scratch.Path();
    const std::filesystem::path file = folder / PlaceholderFileName(1);
    const std::filesystem::path target = folder / "target.bgra";
    std::filesystem::remove_all(file);
    switch (kind) {
        case Kind::Regular:
            WriteFile(file, header, picture, length);
            break;
        case Kind::Directory:
            std::filesystem::create_directory(file);
            break;
        case Kind::Link:
            WriteFile(target, header, picture, length);
            std::filesystem::create_symlink(target, file);
            break;
        case Kind::Fifo:
            KEST_FUZZ_CHECK(mkfifo(file.c_str(), 0600) == 0);
            break;
    }

    const bool valid = kind == Kind::Regular && length == kPlaceholderFileBytes &&
                       std::memcmp(header.data(), expectedHeader, kPlaceholderHeaderBytes) == 0;

    static std::vector<std::uint8_t> frame(kPlaceholderPixelBytes + 16);
    const bool read = ReadPlaceholderFile(file, frame);
    KEST_FUZZ_CHECK(read == valid);
    if (read)
        KEST_FUZZ_CHECK(std::memcmp(frame.data(), picture.data(), kPlaceholderPixelBytes) == 0);
    return 0;
}
