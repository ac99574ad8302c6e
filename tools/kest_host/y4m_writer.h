// The received pictures as a YUV4MPEG2 video: 1920x1080, 60 frames per second, 4:2:0
// planes, one FRAME record a sample.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/kest_host/host_options.h"
#include "tools/kest_host/output_file.h"

namespace velmora::kest::camera::host {

inline constexpr const char kY4mHeader[] =
    "YUV4MPEG2 W1920 H1080 F60:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n";

// Bytes of a video of `frames` samples: the header, then a FRAME line and 4:2:0 planes each.
std::uint64_t Y4mFileBytes(std::uint32_t frames);

// Larger than this, the host says how large before it writes the video.
inline constexpr std::uint64_t kLargeVideoBytes = 1000000000;

class Y4mWriter {
  public:
    // Allocates the plane buffers; writes nothing yet.
    Y4mWriter(OutputFile& file, PictureFormat format);

    bool WriteHeader(HostFailure& failure);
    // One picture in the run's format (NV12 or 32-bit), of the full size.
    bool WriteFrame(std::span<const std::uint8_t> picture, HostFailure& failure);

  private:
    OutputFile& file_;
    PictureFormat format_;
    std::vector<std::uint8_t> luma_;
    std::vector<std::uint8_t> cb_;
    std::vector<std::uint8_t> cr_;
};

}  // namespace velmora::kest::camera::host
