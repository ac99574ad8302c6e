// kest-feed from its command line to its exit code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/command_line/usage_error.h"

namespace velmora::kest::camera {

inline constexpr int kFeedExitOk = 0;
inline constexpr int kFeedExitFailed = 1;  // the picture or the channel is not usable
// The command line or the input is not understood, or a video has no whole frame.
inline constexpr int kFeedExitUsage = tools::kExitUsage;
// Another producer feeds the camera: one at a time.
inline constexpr int kFeedExitBusy = 3;
static_assert(kFeedExitBusy != kFeedExitUsage);

// The consumer counts as reading while its heartbeat is at most this old.
inline constexpr std::uint64_t kConsumerMaxAgeMicroseconds = 1000000;

int RunFeed(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err);

}  // namespace velmora::kest::camera
