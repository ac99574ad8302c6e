// The command line of kest-feed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::kest::camera {

struct FeedOptions {
    std::string pngPath;  // empty: the moving test pattern
    std::uint32_t fps = 30;
    std::uint32_t seconds = 0;  // 0: until Ctrl-C
    bool help = false;
    // Portable target only, for tests: a private namespace for the channel's name.
    std::string objectNamespace;
};

inline constexpr std::uint32_t kMaxFps = 240;
inline constexpr std::uint32_t kMaxSeconds = 86400;

// False with one line in `error` for a command line that cannot be run.
bool ParseFeedOptions(const std::vector<std::string>& arguments, FeedOptions& options,
                      std::string& error);

const char* FeedUsage();

}  // namespace velmora::kest::camera
