#include "tools/kest_feed/feed_run.h"

#include <chrono>
#include <cstdint>
#include <thread>

#include "channel/frame_channel_layout.h"
#include "producer/producer_client.h"
#include "tools/kest_feed/feed_options.h"
#include "tools/kest_feed/frame_pacer.h"
#include "tools/kest_feed/picture_fit.h"
#include "tools/kest_feed/still_picture.h"
#include "tools/kest_feed/stop_request.h"
#include "tools/kest_feed/test_pattern.h"
#include "tools/kest_feed/time_of_day.h"

#ifndef _WIN32
#include "platform/portable/testing.h"
#endif

namespace velmora::kest::camera {
namespace {

// Short enough that Ctrl-C ends even a slow feed at once.
constexpr auto kLongestSleep = std::chrono::milliseconds(50);

void SayLine(std::FILE* stream, const std::string& text) {
    std::fprintf(stream, "kest-feed: %s\n", text.c_str());
    std::fflush(stream);
}

// False when a stop was requested before the deadline.
bool SleepUntil(FramePacer::Clock::time_point deadline) {
    for (;;) {
        if (StopRequested())
            return false;
        const auto now = FramePacer::Clock::now();
        if (now >= deadline)
            return true;
        std::this_thread::sleep_for(
            std::min<FramePacer::Clock::duration>(deadline - now, kLongestSleep));
    }
}

}  // namespace

int RunFeed(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    FeedOptions options;
    std::string error;
    if (!ParseFeedOptions(arguments, options, error)) {
        SayLine(err, error + " (see --help)");
        return kFeedExitUsage;
    }
    if (options.help) {
        std::fputs(FeedUsage(), out);
        return kFeedExitOk;
    }
#ifndef _WIN32
    if (!options.objectNamespace.empty())
        portable::testing::SetObjectNamespace(options.objectNamespace);
#endif

    std::vector<std::uint8_t> frame(kFrameBytes);
    if (!options.pngPath.empty()) {
        StillPicture still;
        if (!LoadPng(options.pngPath, still, error)) {
            SayLine(err, error);
            return kFeedExitFailed;
        }
        FitToFrame(still, frame);
    }

    ProducerClient producer;
    KestProducerResult result = producer.Open();
    bool waitingForChannel = result == KEST_PRODUCER_NOT_YET_AVAILABLE;
    if (waitingForChannel) {
        SayLine(out, "waiting for the camera to create the frame channel");
    } else if (result != KEST_PRODUCER_OK) {
        SayLine(err, ProducerClient::Message(result));
        return kFeedExitFailed;
    }

    InstallStopHandlers();
    const std::uint64_t frameCount = std::uint64_t{options.seconds} * options.fps;
    const FramePacer pacer(FramePacer::Clock::now(), options.fps);
    std::uint64_t published = 0;
    bool consumerSeen = false;
    for (std::uint64_t index = 0; frameCount == 0 || index < frameCount; ++index) {
        if (!SleepUntil(pacer.Deadline(index)))
            break;
        if (options.pngPath.empty())
            DrawTestPattern(frame, index + 1, LocalMillisecondsOfDay());
        result = producer.Publish(frame.data(), frame.size(), index + 1);
        if (result == KEST_PRODUCER_OK) {
            ++published;
            if (waitingForChannel) {
                waitingForChannel = false;
                SayLine(out, "the camera has created the frame channel");
            }
        } else if (result != KEST_PRODUCER_NOT_YET_AVAILABLE) {
            SayLine(err, ProducerClient::Message(result));
            return kFeedExitFailed;
        }
        // Only where a publication reached the channel: otherwise it is not there to look at.
        if (result == KEST_PRODUCER_OK && !consumerSeen) {
            bool alive = false;
            if (producer.ConsumerAlive(std::chrono::microseconds(kConsumerMaxAgeMicroseconds),
                                       alive) == KEST_PRODUCER_OK &&
                alive) {
                consumerSeen = true;
                SayLine(out, "a consumer is reading the frames");
            }
        }
    }
    SayLine(out, "published " + std::to_string(published) + " frames");
    return kFeedExitOk;
}

}  // namespace velmora::kest::camera
