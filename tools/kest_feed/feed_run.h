// kest-feed from its command line to its exit code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace velmora::kest::camera {

inline constexpr int kFeedExitOk = 0;
inline constexpr int kFeedExitFailed = 1;  // the picture or the channel is not usable
inline constexpr int kFeedExitUsage = 2;   // the command line or the video is not understood

// The consumer counts as reading while its heartbeat is at most this old.
inline constexpr std::uint64_t kConsumerMaxAgeMicroseconds = 1000000;

int RunFeed(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

}  // namespace velmora::kest::camera
