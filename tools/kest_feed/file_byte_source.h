// A video file, or standard input, as the readers' byte stream. The file name is only ever
// opened as a file: it never reaches a shell or another program.
#pragma once

#include <cstdio>
#include <string>

#include "tools/kest_feed/video_input/byte_source.h"

namespace velmora::kest::camera {

class FileByteSource : public ByteSource {
  public:
    FileByteSource() = default;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;
    ~FileByteSource() override;

    // "-" is standard input, read in binary. False with one line in `error`.
    bool Open(const std::string& path, std::string& error);
    std::size_t Read(std::span<std::uint8_t> bytes) override;
    bool Failed() const override;
    // Back to the first byte, for --loop; false for standard input.
    bool Rewind();

  private:
    std::FILE* file_ = nullptr;
    bool owned_ = false;
};

}  // namespace velmora::kest::camera
