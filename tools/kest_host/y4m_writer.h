// The received pictures as a YUV4MPEG2 video of the run's mode: its size and rate, 4:2:2
// planes for YUY2 and 4:2:0 for the others, one FRAME record a sample.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/kest_host/host_mode.h"
#include "tools/kest_host/output_file.h"

namespace velmora::kest::camera::host {

// "YUV4MPEG2 W1920 H1080 F60:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n" for the default mode;
// NV12's and RGB32's chroma is the 2x2 average, centred as C420jpeg says.
std::string Y4mHeader(const HostMode& mode);
// Bytes of a video of `frames` samples: the header, then a FRAME line and the planes each.
std::uint64_t Y4mFileBytes(std::uint32_t frames, const HostMode& mode);

// Larger than this, the host says how large before it writes the video.
inline constexpr std::uint64_t kLargeVideoBytes = 1000000000;

class Y4mWriter {
  public:
    // Allocates the plane buffers; writes nothing yet.
    Y4mWriter(OutputFile& file, const HostMode& mode);

    bool WriteHeader(HostFailure& failure);
    // One picture of the mode, packed.
    bool WriteFrame(std::span<const std::uint8_t> picture, HostFailure& failure);

  private:
    OutputFile& file_;
    HostMode mode_;
    std::vector<std::uint8_t> luma_;
    std::vector<std::uint8_t> cb_;
    std::vector<std::uint8_t> cr_;
};

}  // namespace velmora::kest::camera::host
