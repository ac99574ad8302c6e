/*
 * Carries out one kest-feed run and turns its outcome into an exit code. RunFeed parses the
 * arguments and hands over to RunPictures, which publishes one buffer again and again, or to
 * RunVideo, which pulls frames from a reader. Both check their input before they open the channel,
 * then publish through FeedPublisher at the times a FrameSchedule gives, waiting in SleepUntil so
 * that a stop request is noticed. A stop or a normal end leads to the summary line and
 * kFeedExitOk, while a refusal by the SDK ends the run without a summary.
 */
#include "tools/kest_feed/feed_run.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "channel/frame_channel_layout.h"
#include "kest_version.h"
#include "producer/frame_schedule.h"
#include "producer/producer_client.h"
#include "tools/command_line/usage_error.h"
#include "tools/kest_feed/feed_options.h"
#include "tools/kest_feed/file_byte_source.h"
#include "tools/kest_feed/presence_report.h"
#include "tools/kest_feed/stop_request.h"
#include "tools/kest_feed/test_pattern.h"
#include "tools/kest_feed/time_of_day.h"
#include "tools/kest_feed/video_input/sample_depth.h"
#include "tools/kest_feed/video_input/video_reader.h"
#include "tools/still_picture/picture_fit.h"
#include "tools/still_picture/still_picture.h"

#ifndef _WIN32
#include "platform/portable/testing.h"
#endif

namespace velmora::kest::camera {
namespace {

using Clock = FrameSchedule::Clock;

// Short enough that Ctrl-C ends even a slow feed at once.
constexpr auto kLongestSleep = std::chrono::milliseconds(50);
constexpr char kProgram[] = "kest-feed";

void SayLine(std::FILE* stream, const std::string& text) {
    // Flushed line by line, since output to a pipe is otherwise held back in a buffer and whoever
    // watches it would learn of changes late.
    std::fprintf(stream, "%s: %s\n", kProgram, text.c_str());
    std::fflush(stream);
}

// False when a stop was requested before the deadline.
bool SleepUntil(Clock::time_point deadline) {
    // Sleeps in slices of at most 50 ms and looks for a stop before each: a wait of one second
    // takes about 20 slices. The stop is tested before the deadline, so it wins even when the
    // frame is already due. A deadline in the past returns true at once, so a late feed catches up
    // and drops nothing.
    for (;;) {
        if (StopRequested())
            return false;
        const auto now = Clock::now();
        if (now >= deadline)
            return true;
        std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, kLongestSleep));
    }
}

// The producer side of a run: the channel reached now or later, what to tell the user
// about who is there, and the count of frames published.
class FeedPublisher {
  public:
    FeedPublisher(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}

    bool Open(std::uint32_t camera) {
        camera_ = camera;
        const KestProducerResult result = producer_.Open(camera);
        // A channel that is not there yet is no failure, so the feed can be started before the
        // camera is in use. Other results are reported and end the run.
        if (result != KEST_PRODUCER_OK && result != KEST_PRODUCER_NOT_YET_AVAILABLE) {
            Refused(result);
            return false;
        }
        // No channel yet: the camera makes it when an app first uses it.
        Look(result == KEST_PRODUCER_OK);
        return true;
    }

    // False when the run cannot go on.
    bool Publish(const KestProducerPicture& picture, std::uint64_t stamp) {
        const KestProducerResult result = producer_.PublishPicture(picture, stamp);
        if (result == KEST_PRODUCER_OK) {
            // Counts delivered frames only. If the channel appears at the 31st of 90 frames, the
            // summary says 60, although the caller's index went on through all 90.
            ++published_;
        } else if (result != KEST_PRODUCER_NOT_YET_AVAILABLE) {
            Refused(result);
            return false;
        }
        Look(result == KEST_PRODUCER_OK);
        return true;
    }

    std::uint64_t Published() const { return published_; }
    // The exit code of a run that Open or Publish ended.
    int FailureExitCode() const { return busy_ ? kFeedExitBusy : kFeedExitFailed; }

    void SayPublished() {
        std::string line = "published " + std::to_string(published_) + " frames";
        // The remark is left out when nothing was published, as there was then nothing an app
        // could have read.
        if (published_ != 0 && !presence_.AppHasRead())
            line += ", but no app read them";
        SayLine(out_, line);
    }

  private:
    void Refused(KestProducerResult result) {
        // Remembered because the callers ask for FailureExitCode only after Open or Publish has
        // returned false, when the result itself is gone.
        busy_ = result == KEST_PRODUCER_CAMERA_BUSY;
        SayLine(err_, ProducerClient::Message(result, camera_));
    }

    // Only where the channel is reached: otherwise there is no heartbeat to look at.
    void Look(bool channelThere) {
        // Runs for every frame, so it relies on PresenceReport returning an empty line when there
        // is nothing to say.
        const std::string line = presence_.Look(channelThere, channelThere && AppReading());
        if (!line.empty())
            SayLine(out_, line);
    }

    bool AppReading() {
        bool alive = false;
        // A query that fails counts as no app reading, whatever it left in alive.
        return producer_.ConsumerAlive(std::chrono::microseconds(kConsumerMaxAgeMicroseconds),
                                       alive) == KEST_PRODUCER_OK &&
               alive;
    }

    std::FILE* out_;
    std::FILE* err_;
    ProducerClient producer_;
    PresenceReport presence_;
    std::uint32_t camera_ = 1;
    std::uint64_t published_ = 0;
    bool busy_ = false;
};

int RunPictures(const FeedOptions& options, std::FILE* out, std::FILE* err) {
    std::vector<std::uint8_t> frame(kFrameBytes);
    // The picture is loaded and scaled before the channel is opened, so a file that cannot be used
    // never occupies the camera.
    if (options.input == FeedInput::Picture) {
        StillPicture still;
        std::string error;
        const PictureLoad load =
            LoadStillPicture(options.picturePath, kPlatformStillFormats, still, error);
        if (load != PictureLoad::Loaded) {
            SayLine(err, error);
            // Content that is not understood gets the same exit code as a bad command line; other
            // load failures get the general one.
            return load == PictureLoad::NotUnderstood ? kFeedExitUsage : kFeedExitFailed;
        }
        FitToFrame(still, frame);
    }
    FeedPublisher publisher(out, err);
    if (!publisher.Open(options.camera))
        return publisher.FailureExitCode();

    InstallStopHandlers();
    // Points into frame's storage, so it is made once and stays right while the test pattern is
    // redrawn in place. Resizing frame after this would leave it pointing at freed memory.
    const KestProducerPicture picture =
        PackedPicture(KEST_PRODUCER_FORMAT_BGRA, static_cast<std::uint32_t>(kFrameWidth),
                      static_cast<std::uint32_t>(kFrameHeight), frame.data(), kFrameStride);
    // 10 seconds at 30 frames a second make 300 frames. Without --seconds the product is 0, which
    // the loop takes as no end.
    const std::uint64_t frameCount = std::uint64_t{options.seconds} * options.fps;
    const FrameSchedule schedule(Clock::now(), options.fps, 1);
    for (std::uint64_t index = 0; frameCount == 0 || index < frameCount; ++index) {
        if (!SleepUntil(schedule.Due(index)))
            break;
        // Only the pattern changes between frames; a still picture is sent again as it is. The
        // counter drawn matches the frame's stamp, and both start at 1.
        if (options.input == FeedInput::Pattern)
            DrawTestPattern(frame, index + 1, LocalMillisecondsOfDay());
        if (!publisher.Publish(picture, index + 1))
            return publisher.FailureExitCode();
    }
    publisher.SayPublished();
    return kFeedExitOk;
}

std::string InputName(const FeedOptions& options) {
    return options.videoPath == "-" ? "standard input" : "'" + options.videoPath + "'";
}

// RunVideo calls this again for each pass of --loop. A Y4M reader finds the format in the stream,
// while raw video describes nothing, so its format is put together from the options. The reader
// draws on the source, which therefore has to outlive it.
std::unique_ptr<VideoReader> MakeReader(const FeedOptions& options, ByteSource& source) {
    if (options.input == FeedInput::Y4m)
        return std::make_unique<Y4mReader>(source);
    VideoFormat format;
    format.width = options.rawWidth;
    format.height = options.rawHeight;
    format.pixelFormat = options.rawFormat;
    format.frameBytes = PackedFrameBytes(options.rawFormat, options.rawWidth, options.rawHeight);
    return std::make_unique<RawReader>(source, format);
}

int RunVideo(const FeedOptions& options, std::FILE* out, std::FILE* err) {
    const std::string name = InputName(options);
    FileByteSource source;
    std::string error;
    if (!source.Open(options.videoPath, error)) {
        SayLine(err, error);
        return kFeedExitFailed;
    }
    std::unique_ptr<VideoReader> reader = MakeReader(options, source);
    // ReadHeader reports success as ReadStatus::Frame. Only a failed read counts as an
    // input/output error; any other status means the content was not understood.
    switch (reader->ReadHeader(error)) {
        case ReadStatus::Frame:
            break;
        case ReadStatus::Failed:
            SayLine(err, "cannot read " + name);
            return kFeedExitFailed;
        default:
            SayLine(err, name + " " + error);
            return kFeedExitUsage;
    }
    const VideoFormat format = reader->Format();
    VideoFormat shown = format;
    // An explicit --range wins, then the range the stream states, then options.range, which is
    // limited when the option was not given.
    if (options.rangeGiven || !format.rangeGiven)
        shown.range = options.range;
    const KestProducerYuvMatrix matrix =
        options.matrixGiven ? options.matrix : UnstatedMatrix(format.width, format.height);
    // A numerator of 0 means the video states no rate. A stated rate stays a fraction, so
    // 30000/1001 is not rounded to 30.
    const bool ownRate = !options.fpsGiven && format.rateNumerator != 0;
    const std::uint32_t rateNumerator = ownRate ? format.rateNumerator : options.fps;
    const std::uint32_t rateDenominator = ownRate ? format.rateDenominator : 1;

    FeedPublisher publisher(out, err);
    if (!publisher.Open(options.camera))
        return publisher.FailureExitCode();
    InstallStopHandlers();
    const Clock::time_point start = Clock::now();
    const FrameSchedule schedule(start, rateNumerator, rateDenominator);
    const auto limit = std::chrono::seconds(options.seconds);
    std::vector<std::uint8_t> frame;
    // Where samples are wider than 8 bits: the frame as the SDK takes it.
    std::vector<std::uint8_t> reduced(format.bitDepth > 8 ? format.frameBytes / 2 : 0);
    std::uint64_t index = 0;
    std::uint64_t framesThisPass = 0;
    bool warnedTruncated = false;
    for (;;) {
        const ReadStatus status = reader->ReadFrame(frame, error);
        if (status == ReadStatus::Frame) {
            // The limit is held against the time the frame is due, before any waiting: with
            // --seconds 10, a frame due 10 s after the start is not published.
            if ((options.seconds != 0 && schedule.Due(index) - start >= limit) ||
                !SleepUntil(schedule.Due(index)))
                break;
            if (format.bitDepth > 8)
                ReduceToEightBits(frame, format.bitDepth, reduced);
            const std::vector<std::uint8_t>& picture = format.bitDepth > 8 ? reduced : frame;
            if (!publisher.Publish(PictureOf(shown, picture, matrix), index + 1))
                return publisher.FailureExitCode();
            // Runs on across loops, so stamps and due times keep rising when the file starts
            // again. Only framesThisPass begins anew.
            ++index;
            ++framesThisPass;
            continue;
        }
        if (status == ReadStatus::Failed) {
            // Ctrl-C interrupts a read that waits on a pipe: that is a stop, not a failure.
            if (StopRequested())
                break;
            SayLine(err, "cannot read " + name);
            return kFeedExitFailed;
        }
        if (status == ReadStatus::Bad) {
            SayLine(err, name + " " + error);
            return kFeedExitUsage;
        }
        // An index of 0 means no whole frame came before the cut, so this is an error and not the
        // warning below.
        if (status == ReadStatus::Truncated && index == 0) {
            SayLine(err, name + " has no whole frame: its first is cut short (" +
                             std::to_string(reader->PartialBytes()) + " of " +
                             std::to_string(format.frameBytes) + " bytes); nothing was published");
            return kFeedExitUsage;
        }
        // With --loop the same cut-off end comes round in every pass, so it is mentioned once.
        if (status == ReadStatus::Truncated && !warnedTruncated) {
            warnedTruncated = true;
            SayLine(err, "warning: the last frame of " + name + " is cut short (" +
                             std::to_string(reader->PartialBytes()) + " of " +
                             std::to_string(format.frameBytes) + " bytes); it was not published");
        }
        // A file without a single whole frame would loop without end.
        if (!options.loop || framesThisPass == 0 || !source.Rewind())
            break;
        framesThisPass = 0;
        // A new reader has to take in the header again, as the source is back at its start. The
        // format must be the same as before, because the schedule, the matrix, shown and the size
        // of reduced were all worked out from it.
        reader = MakeReader(options, source);
        if (reader->ReadHeader(error) != ReadStatus::Frame || !(reader->Format() == format)) {
            SayLine(err, name + " changed while it was read");
            return kFeedExitFailed;
        }
    }
    publisher.SayPublished();
    return kFeedExitOk;
}

}  // namespace

int RunFeed(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err) {
    FeedOptions options;
    std::string error;
    if (!ParseFeedOptions(arguments, options, error))
        return tools::ReportUsageError(err, kProgram, error);
    // Help is looked at before the version, so it wins when both are given. Neither opens the
    // channel.
    if (options.help)
        return tools::ShowHelp(out, FeedUsage());
    if (options.version) {
        std::fprintf(out, "kest-feed %s\n", KEST_VERSION_TEXT);
        return kFeedExitOk;
    }
#ifndef _WIN32
    // Has to happen before either run opens the channel, because the namespace is part of the
    // channel's name.
    if (!options.objectNamespace.empty())
        portable::testing::SetObjectNamespace(options.objectNamespace);
#endif
    if (options.input == FeedInput::Y4m || options.input == FeedInput::Raw)
        return RunVideo(options, out, err);
    return RunPictures(options, out, err);
}

}  // namespace velmora::kest::camera
