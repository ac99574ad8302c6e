// The command line of kest-feed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "producer/kest_producer.h"

namespace velmora::kest::camera {

enum class FeedInput { Pattern, Picture, Y4m, Raw };

struct FeedOptions {
    FeedInput input = FeedInput::Pattern;
    std::string picturePath;  // --picture (or its older name --png)
    std::string videoPath;    // --y4m or --raw; "-" for standard input
    // --raw WxH:FORMAT
    std::uint32_t rawWidth = 0;
    std::uint32_t rawHeight = 0;
    KestProducerPixelFormat rawFormat = KEST_PRODUCER_FORMAT_I420;
    bool loop = false;
    std::uint32_t fps = 30;
    bool fpsGiven = false;  // a video's own rate counts only without --fps
    KestProducerYuvMatrix matrix = KEST_PRODUCER_MATRIX_BT709;
    bool matrixGiven = false;  // else taken from the video's size
    KestProducerYuvRange range = KEST_PRODUCER_RANGE_LIMITED;
    bool rangeGiven = false;    // else a Y4M stream's own, else limited
    std::uint32_t seconds = 0;  // 0: until Ctrl-C, or the end of the video
    std::uint32_t camera = 1;   // --camera: whose frame channel
    bool help = false;
    bool version = false;
    // Portable target only, for tests: a private namespace for the channel's name.
    std::string objectNamespace;
};

inline constexpr std::uint32_t kMaxFps = 240;
inline constexpr std::uint32_t kMaxSeconds = 86400;

// False with one line in `error` for a command line that cannot be run.
bool ParseFeedOptions(const std::vector<std::string>& arguments, FeedOptions& options,
                      std::string& error);

const char* FeedUsage();

// The one ffmpeg command line the help and the documentation give: from any source (RGB,
// 10-bit, tagged or not) ffmpeg sends 8-bit 4:2:0 of a matrix and range it states, and
// kest-feed is told the same matrix, since Y4M cannot carry it. BT.601 because libyuv's
// BT.709 conversion to RGB caps its blue coefficient, which tints saturated greens; exact
// rounding and full chroma because ffmpeg's faster defaults lose up to 4 levels of saturated
// colours converting BT.709 video; with them every source measured comes within 2 levels.
// The filter is quoted so that no shell splits it (PowerShell reads a bare comma as a list).
inline constexpr char kFfmpegLine[] =
    "ffmpeg -i talk.mp4 -vf "
    "\"scale=out_color_matrix=bt601:out_range=tv:flags=accurate_rnd+full_chroma_int,"
    "format=yuv420p\" -f yuv4mpegpipe - | kest-feed --y4m - --matrix bt601";

}  // namespace velmora::kest::camera
