// Readers of video from a byte stream: YUV4MPEG2 (a header line, then FRAME records) and raw
// frames of a size and format given beforehand. Nothing read is trusted: every length comes
// from the format checked against the SDK's limits, never straight from the input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kest_feed/video_input/byte_source.h"
#include "tools/kest_feed/video_input/video_format.h"

namespace velmora::kest::camera {

enum class ReadStatus {
    Frame,      // a whole frame was read
    End,        // the input ended where a frame could have begun
    Truncated,  // the input ended inside a frame (`partialBytes` of it were there)
    Bad,        // the input is not what the format says (`error` says how)
    Failed,     // the source reported a read error
};

class VideoReader {
  public:
    virtual ~VideoReader() = default;
    // The stream's header, where it has one; after it Format() holds.
    virtual ReadStatus ReadHeader(std::string& error) = 0;
    // The next frame into `frame` (of Format().frameBytes bytes).
    virtual ReadStatus ReadFrame(std::vector<std::uint8_t>& frame, std::string& error) = 0;
    const VideoFormat& Format() const { return format_; }
    std::size_t PartialBytes() const { return partialBytes_; }

  protected:
    VideoFormat format_;
    std::size_t partialBytes_ = 0;
};

// The longest header and FRAME line accepted, newline included.
inline constexpr std::size_t kMaxY4mLine = 4096;

class Y4mReader : public VideoReader {
  public:
    explicit Y4mReader(ByteSource& source) : source_(source) {}
    ReadStatus ReadHeader(std::string& error) override;
    ReadStatus ReadFrame(std::vector<std::uint8_t>& frame, std::string& error) override;

  private:
    ByteSource& source_;
};

class RawReader : public VideoReader {
  public:
    // `format` must have its frameBytes from PackedFrameBytes.
    RawReader(ByteSource& source, const VideoFormat& format) : source_(source) { format_ = format; }
    ReadStatus ReadHeader(std::string&) override { return ReadStatus::Frame; }
    ReadStatus ReadFrame(std::vector<std::uint8_t>& frame, std::string& error) override;

  private:
    ByteSource& source_;
};

// Parses a YUV4MPEG2 header line without its newline; false with `error` set when it is
// not one kest-feed can read.
bool ParseY4mHeader(const std::string& line, VideoFormat& format, std::string& error);

}  // namespace velmora::kest::camera
