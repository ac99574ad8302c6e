// kest-feed as a user runs it: command lines that must fail with one clear line, and short
// runs that a consumer in this process reads, as the camera would.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "channel/channel_view.h"
#include "channel/frame_channel.h"
#include "channel/frame_channel_layout.h"
#include "channel/heartbeat_clock.h"
#include "producer/picture_scaler.h"
#include "producer/producer_client.h"
#include "tests/kest_feed/feed_process.h"
#include "tests/kest_feed/pattern_reading.h"
#include "tests/kest_feed/png_writer.h"
#include "tests/support/object_names.h"
#include "tests/support/raw_section.h"
#include "tests/support/waiting_probe.h"
#include "tools/kest_feed/feed_options.h"
#include "tools/kest_feed/video_input/video_format.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace velmora::kest::camera {
namespace {

using testing::ChildOutput;
using testing::ChildProcess;
using testing::ChildResult;
using testing::RunFeedProcess;

// What a feed says of who is there, once each time that changes.
const std::string kNoAppLine =
    "kest-feed: the camera is there, but no app reads it yet: waiting for one\n";
const std::string kReadingLine = "kest-feed: an app is reading the frames\n";
// Follows only after an app has been reading, whereas kNoAppLine speaks of a run that no app has
// read yet. When the app returns, kReadingLine is printed a second time.
const std::string kGoneLine =
    "kest-feed: the app stopped reading the frames: waiting for one to read again\n";

// The closing line when no heartbeat was seen. It is a whole line with its newline, so a test in
// which nobody reads can compare all of standard output with kNoAppLine + UnreadEnd(n).
std::string UnreadEnd(int frames) {
    return "kest-feed: published " + std::to_string(frames) + " frames, but no app read them\n";
}

// What the decoder of this platform reads: a file of neither is refused as this.
#ifdef _WIN32
const std::string kPictureFormats = "PNG or JPEG";
#else
const std::string kPictureFormats = "PNG";
#endif

// The first newline must also be the last character. Empty text, text without a closing newline
// and text of two lines all fail: in "a\nb\n" the first newline is at 1 and the last character at
// 3.
bool EndsWithOneLine(const std::string& text) {
    return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

// The result is ignored, because a file that could not be written may not be there to remove.
void RemoveFile(const std::string& path) {
    std::remove(path.c_str());
}

// Each test starts without a frame channel section and leaves none behind, so the sequence numbers
// and frames it checks come from the feeds it started itself.
class FeedProcessTest : public ::testing::Test {
  protected:
    // The namespace is set before the first section call, because the removal and the channels
    // that the tests open afterwards are meant to happen inside it.
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
        testing::RemoveSection(kFrameChannelName);
    }
    // GoogleTest calls this even after a failed ASSERT has ended the test body early, so the files
    // and the section go away in that case too.
    void TearDown() override {
        testing::RemoveSection(kFrameChannelName);
        for (const std::string& path : files_)
            RemoveFile(path);
    }

    // The feed meets this process's sections: on the portable target through the hidden
    // option only tests use.
    std::vector<std::string> Arguments(std::vector<std::string> arguments) const {
#ifndef _WIN32
        // First, so that a case whose last option lacks its value stays that case.
        arguments.insert(arguments.begin(),
                         {"--object-namespace", testing::ObjectNamespaceArgument()});
#endif
        // On Windows the list comes back as it was given; elsewhere it starts with the two
        // namespace arguments.
        return arguments;
    }

    // Writes a temporary file and returns its path for the command line. The path is noted before
    // the write, so that a half-written file is removed as well. The check is an EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    std::string File(const std::string& suffix, const std::vector<std::uint8_t>& bytes) {
        std::string path = testing::TemporaryPath(suffix);
        files_.push_back(path);
        EXPECT_TRUE(testing::WriteFile(path, bytes));
        return path;
    }

    // Paths that TearDown removes. Those that tests take straight from TemporaryPath to stand for
    // a missing file are not listed, since nothing is written there.
    std::vector<std::string> files_;
};

// Exit code 2 means a command line or an input that was not understood, 1 a file that could not be
// opened. In both cases the explanation is one line on standard error, and standard output stays
// empty.
TEST_F(FeedProcessTest, UserErrorsGiveOneLineAndAnExitCode) {
    const std::string missing = testing::TemporaryPath("-missing.png");
    const std::string notPng = File(".png", std::vector<std::uint8_t>(100, 'x'));
    // A PNG ends with an IEND chunk of 12 bytes, so cutting 30 bytes removes that chunk and also
    // reaches into the data before it. The signature at the start stays whole, which makes this a
    // different case from the file of 'x' bytes.
    std::vector<std::uint8_t> cut = testing::EncodePng(2, 2, std::vector<testing::Rgba>(4));
    cut.resize(cut.size() - 30);
    const std::string truncated = File(".png", cut);
    const std::string empty = File(".png", {});

    // The message is compared as a prefix of standard error. For most cases it is the whole line;
    // for a missing file it stops after the colon, where the system's own reason follows.
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{"--bogus"}, 2, "kest-feed: unknown option '--bogus' (see kest-feed --help)\n"},
        {{"stray"}, 2, "kest-feed: unexpected argument 'stray' (see kest-feed --help)\n"},
        {{"--fps", "30", "--fps", "30"},
         2,
         "kest-feed: --fps is given twice (see kest-feed --help)\n"},
        {{"--range", "tv"},
         2,
         "kest-feed: --range needs limited or full, not 'tv' (see kest-feed --help)\n"},
        {{"--png"}, 2, "kest-feed: --png needs a value (see kest-feed --help)\n"},
        {{"--raw", "4x2:i420"},
         2,
         "kest-feed: --raw needs a file name, or - for standard input (see kest-feed --help)\n"},
        {{"--fps"}, 2, "kest-feed: --fps needs a value (see kest-feed --help)\n"},
        {{"--camera", "0"},
         2,
         "kest-feed: --camera needs a camera number from 1 to 8, not '0' (see kest-feed "
         "--help)\n"},
        {{"--camera", "9"},
         2,
         "kest-feed: --camera needs a camera number from 1 to 8, not '9' (see kest-feed "
         "--help)\n"},
        {{"--fps", "0"},
         2,
         "kest-feed: --fps needs a whole number from 1 to 240, not '0' (see kest-feed --help)\n"},
        {{"--seconds", "x"},
         2,
         "kest-feed: --seconds needs a whole number from 1 to 86400, not 'x' (see kest-feed "
         "--help)\n"},
        {{"--picture"}, 2, "kest-feed: --picture needs a value (see kest-feed --help)\n"},
        {{"--pattern", "--picture", notPng},
         2,
         "kest-feed: --pattern and --picture exclude each other (see kest-feed --help)\n"},
        {{"--picture", missing}, 1, "kest-feed: cannot open '" + missing + "': "},
        // Input that is not understood is a usage error, as in the video readers.
        {{"--picture", notPng},
         2,
         "kest-feed: '" + notPng + "' is not a valid " + kPictureFormats + " picture\n"},
        {{"--png", truncated},
         2,
         "kest-feed: '" + truncated + "' is not a valid " + kPictureFormats + " picture\n"},
        {{"--picture", empty},
         2,
         "kest-feed: '" + empty + "' is not a valid " + kPictureFormats + " picture\n"},
    };
    for (const Case& c : cases) {
        // Names the failing case by its first two arguments; the size check keeps cases of a
        // single argument from reading past the end.
        SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
        const ChildResult result = RunFeedProcess(Arguments(c.arguments));
        EXPECT_EQ(result.exitCode, c.exitCode);
        // If the feed wrote less than the expected message, substr returns the shorter text and
        // the comparison fails without throwing.
        EXPECT_EQ(result.errors.substr(0, c.message.size()), c.message) << result.errors;
        // The prefix check above would accept further lines after the message, so this one rules
        // them out.
        EXPECT_TRUE(EndsWithOneLine(result.errors)) << result.errors;
        EXPECT_EQ(result.output, "");
    }
}

// A valid option stands before the help option to show that help need not come first and that no
// run is started: the exit code is 0 and the output is the help text alone.
TEST_F(FeedProcessTest, HelpIsTheWholeHelpOnStandardOutput) {
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const ChildResult result = RunFeedProcess(Arguments({"--fps", "10", help}));
        EXPECT_EQ(result.exitCode, 0);
        // FeedUsage is called in the test program itself, so the expected text follows every
        // change of the help without an edit here.
        EXPECT_EQ(result.output, FeedUsage());
        EXPECT_EQ(result.errors, "");
    }
    // Every option the parser takes is explained.
    for (const char* option : {"--pattern", "--picture", "--png", "--y4m", "--raw", "--loop",
                               "--fps", "--seconds", "--matrix", "--range", "--version", "--help"})
        EXPECT_NE(std::string(FeedUsage()).find("  " + std::string(option) + " "),
                  std::string::npos)
            << option;
}

TEST_F(FeedProcessTest, VersionIsTheProjects) {
    const ChildResult result = RunFeedProcess(Arguments({"--version"}));
    EXPECT_EQ(result.exitCode, 0);
    // The three pieces are joined by the compiler, so KEST_PROJECT_VERSION has to be defined as a
    // string literal.
    EXPECT_EQ(result.output, "kest-feed " KEST_PROJECT_VERSION "\n");
    EXPECT_EQ(result.errors, "");
}

// The section has the full size of a channel and the right magic, so the refusal has to come from
// the other header fields and not from the size or from a section that looks unused.
TEST_F(FeedProcessTest, AChannelOfAnotherLayoutIsRefusedAndLeftAlone) {
    testing::RawSection foreign(static_cast<DWORD>(kChannelBytes));
    ASSERT_NE(foreign.Base(), nullptr);
    foreign.Header().version = 1;
    foreign.Header().slotCount = 3;
    foreign.Header().frameBytes = kFrameBytes;
    foreign.Header().magic = kChannelMagic;
    // A copy of the first 4096 bytes, the header among them, taken once the header is filled in.
    // The comparison at the end shows that the refused feed wrote nothing there.
    const std::vector<std::uint8_t> before(foreign.Base(), foreign.Base() + 4096);

    // The time limit ends the run after a second if the feed should take the channel after all, so
    // the test then fails on the exit code instead of hanging.
    const ChildResult result = RunFeedProcess(Arguments({"--seconds", "1"}));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errors.find("another layout"), std::string::npos) << result.errors;
    EXPECT_TRUE(EndsWithOneLine(result.errors)) << result.errors;
    EXPECT_EQ(std::memcmp(foreign.Base(), before.data(), before.size()), 0);
}

// One producer feeds a camera: while a feed runs, a second one is refused on one line with an
// exit code of its own and the SDK refuses too; once the first is killed (SIGKILL, or
// TerminateProcess on Windows), which gives it no chance to let go, the camera is free at once.
TEST_F(FeedProcessTest, ASecondFeedIsRefusedUntilTheFirstIsKilled) {
    FrameChannel camera;
    ASSERT_TRUE(camera.Open());
    ChildProcess first;
    // Two minutes is far longer than the test needs, so the first feed is still running when it is
    // killed. The limit also ends it by itself should the test stop before the kill.
    ASSERT_TRUE(first.Start(testing::FeedProgram(), Arguments({"--seconds", "120", "--fps", "30"}),
                            ChildOutput::Separate));
    // It holds the camera from before its first frame.
    ASSERT_TRUE(velmora::kest::testing::WaitUntil([&] {
        // An early exit ends the wait as well, so a feed that fails to start is reported at once
        // with its own error text by the assertion below, not after a timeout.
        return first.HasExited() ||
               ChannelView::Validate(camera.MappedBytes()).LatestSequence() != 0;
    }));
    ASSERT_FALSE(first.HasExited()) << first.Errors();

    const ChildResult second = RunFeedProcess(Arguments({"--seconds", "1"}));
    // Code 3 is separate from 1 and 2, so a script can tell a busy camera from a bad command line
    // or a file that cannot be opened.
    EXPECT_EQ(second.exitCode, 3);
    EXPECT_EQ(second.errors,
              "kest-feed: camera 1 (Kest Camera) is busy: another producer is feeding it, and a "
              "camera takes one producer at a time\n");
    EXPECT_EQ(second.output, "");
    // The same client object is refused here and succeeds after the kill, which also shows that a
    // refused Open leaves it fit for another try.
    ProducerClient producer;
    EXPECT_EQ(producer.Open(), KEST_PRODUCER_CAMERA_BUSY);

    first.Kill();
    // Waiting comes before the next Open so that the first process has really ended; otherwise the
    // check would race with its death. A killed child has no exit code of its own and is reported
    // as -1.
    EXPECT_EQ(first.Wait(), -1);
    EXPECT_EQ(producer.Open(), KEST_PRODUCER_OK) << "the killed feed still holds the camera";
}

// The camera's side for one run: heartbeat on every look, the newest frame whenever its
// number changes.
struct ConsumerLog {
    // The numbers of the frames read, in order and with no number twice in a row. Frames published
    // between two looks are missing from it, so it may be shorter than the run.
    std::vector<std::uint64_t> sequences;
    // Mismatches are counted and checked after the run. An assertion that left the loop would also
    // stop the heartbeat, and the feed would then report that its app had gone.
    int patternMismatches = 0;
    int counterMismatches = 0;
};

// Plays the reading app until the feed exits, then returns what it saw. There is no look after the
// exit, so a frame published just before it may not be in the log.
ConsumerLog ConsumeUntilExit(ChildProcess& feed, FrameChannel& camera) {
    ConsumerLog log;
    std::vector<std::uint8_t> picture(kFrameBytes);
    std::uint64_t last = 0;
    while (!feed.HasExited()) {
        // Validated again on every look, because the section may become a valid channel only after
        // the feed has started.
        const ChannelView view = ChannelView::Validate(camera.MappedBytes());
        if (view.IsValid()) {
            // Written even when there is no new frame, since the feed learns from the heartbeat,
            // not from the reading of frames, that an app is there.
            view.WriteHeartbeat(HeartbeatMicroseconds());
            std::uint64_t stamp = 0;
            // The number is taken before the picture, so a frame published in between is read
            // under the older number and read again on the next look. That is why the digits in
            // the picture are checked against the stamp that came with it and not against this
            // number.
            const std::uint64_t sequence = view.LatestSequence();
            if (sequence != 0 && sequence != last &&
                view.ReadLatestFrame(picture, kFrameStride, stamp)) {
                // Moved on only after a successful read, so a frame that could not be read is
                // tried again on the next look.
                last = sequence;
                log.sequences.push_back(sequence);
                if (!testing::BarsAreRight(picture))
                    ++log.patternMismatches;
                // Eight digits and the closing null take 9 of the 16 bytes. The remainder keeps
                // the text at eight digits for large stamps: 7 gives "00000007" and 123456789
                // gives "23456789".
                char digits[16];
                std::snprintf(digits, sizeof digits, "%08llu",
                              static_cast<unsigned long long>(stamp % 100000000u));
                if (testing::ReadCounterDigits(picture) != digits)
                    ++log.counterMismatches;
            }
        }
        // At 30 frames a second a frame lasts about 33 ms, so there are many looks for each frame
        // and few are missed, without keeping a processor busy.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return log;
}

TEST_F(FeedProcessTest, APatternRunIsReadAndSeesItsConsumer) {
    FrameChannel camera;
    ASSERT_TRUE(camera.Open());
    ChildProcess feed;
    ASSERT_TRUE(feed.Start(testing::FeedProgram(), Arguments({"--seconds", "1", "--fps", "30"}),
                           ChildOutput::Separate));
    // Returns only once the feed has exited, so the Wait below just fetches the exit code.
    const ConsumerLog log = ConsumeUntilExit(feed, camera);

    EXPECT_EQ(feed.Wait(), 0) << feed.Errors();
    // The consumer may look first only after the first frame is out.
    EXPECT_EQ(feed.Errors(), "");
    // The consumer may have looked before the feed did, or only after.
    const std::string end = kReadingLine + "kest-feed: published 30 frames\n";
    EXPECT_TRUE(feed.Output() == end || feed.Output() == kNoAppLine + end) << feed.Output();
    // How many of the 30 frames are seen depends on scheduling, so only two are required: enough
    // to show that new frames arrived while the feed ran.
    EXPECT_GE(log.sequences.size(), 2u);
    EXPECT_EQ(log.patternMismatches, 0);
    EXPECT_EQ(log.counterMismatches, 0) << "the counter drawn is the frame's stamp";
    // One second at 30 frames. The channel can still be read after the feed's exit because this
    // process keeps it mapped.
    EXPECT_EQ(ChannelView::Validate(camera.MappedBytes()).LatestSequence(), 30u);
}

// The app's absence is set by frame numbers and not by a clock here, so it follows the feed's own
// progress. Frames 11 to 79 last 69/30, or 2.3 seconds, and the 41 frames from 80 to 120 leave
// over a second for the return to be noticed.
TEST_F(FeedProcessTest, AnAppThatGoesAwayAndComesBackIsToldEachTime) {
    FrameChannel camera;
    ASSERT_TRUE(camera.Open());
    ChildProcess feed;
    ASSERT_TRUE(feed.Start(testing::FeedProgram(), Arguments({"--seconds", "4", "--fps", "30"}),
                           ChildOutput::Separate));
    // The app reads up to frame 10, is away for frames 11 to 79 (over two seconds, twice the
    // age at which its heartbeat counts as stale) and reads again from frame 80.
    while (!feed.HasExited()) {
        const ChannelView view = ChannelView::Validate(camera.MappedBytes());
        // A channel that is not valid yet counts as frame 0. The heartbeat also begins at 0,
        // before the first frame, but only once the view can be written to.
        const std::uint64_t sequence = view.IsValid() ? view.LatestSequence() : 0;
        if (view.IsValid() && (sequence <= 10 || sequence >= 80))
            view.WriteHeartbeat(HeartbeatMicroseconds());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(feed.Wait(), 0) << feed.Errors();
    EXPECT_EQ(feed.Errors(), "");
    // The reading line comes twice, with the gone line between. The last line gives the plain
    // count, because an app did read frames during the run.
    const std::string told =
        kReadingLine + kGoneLine + kReadingLine + "kest-feed: published 120 frames\n";
    EXPECT_TRUE(feed.Output() == told || feed.Output() == kNoAppLine + told) << feed.Output();
}

TEST_F(FeedProcessTest, AStillPngIsLetterboxedIntoTheFrame) {
    // 4x2 pixels become blocks of 480x480 in rows 60 to 1019; a transparent one shows black.
    const std::vector<testing::Rgba> pixels = {
        {255, 0, 0, 255},  {0, 255, 0, 255},     {0, 0, 255, 255},     {200, 100, 50, 0},
        {10, 20, 30, 255}, {250, 240, 230, 255}, {128, 128, 128, 255}, {1, 2, 3, 255},
    };
    const std::string path = File(".png", testing::EncodePng(4, 2, pixels));
    FrameChannel camera;
    ASSERT_TRUE(camera.Open());
    const ChildResult result =
        RunFeedProcess(Arguments({"--picture", path, "--seconds", "1", "--fps", "4"}));
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    // Four frames are one second at 4 a second. This test opens the channel but writes no
    // heartbeat, so for the feed no app is reading.
    EXPECT_EQ(result.output, kNoAppLine + UnreadEnd(4));

    std::vector<std::uint8_t> frame(kFrameBytes);
    std::uint64_t stamp = 0;
    ASSERT_TRUE(
        ChannelView::Validate(camera.MappedBytes()).ReadLatestFrame(frame, kFrameStride, stamp));
    // The still is published again for each frame with a new stamp, so the last of the four
    // carries 4.
    EXPECT_EQ(stamp, 4u);
    std::vector<std::uint8_t> expected(kFrameBytes);
    // Builds the expected frame pixel by pixel: black and opaque first, then the source pixel
    // where there is one. The comparison is exact, so any blending at the edges of the blocks
    // would fail it.
    for (std::size_t y = 0; y < kFrameHeight; ++y) {
        for (std::size_t x = 0; x < kFrameWidth; ++x) {
            std::uint8_t* p = expected.data() + y * kFrameStride + x * 4;
            p[3] = 255;
            if (y < 60 || y >= 1020)
                continue;
            // The scale is 1920 / 4 = 480, so the picture is 960 rows high with (1080 - 960) / 2 =
            // 60 rows of bar above and below. For y = 540 and x = 960 the index is 480 / 480 * 4 +
            // 960 / 480 = 6, the grey pixel.
            const testing::Rgba& source = pixels[(y - 60) / 480 * 4 + x / 480];
            if (source.alpha == 0)
                continue;
            // The frame stores blue first, then green, red and alpha, while the PNG pixels are
            // listed from red.
            p[0] = source.blue;
            p[1] = source.green;
            p[2] = source.red;
        }
    }
    EXPECT_TRUE(frame == expected);
}

TEST_F(FeedProcessTest, AStopRequestEndsARunCleanly) {
    FrameChannel camera;
    ASSERT_TRUE(camera.Open());
    ChildProcess feed;
    // No --seconds here: the run has no end of its own, so an exit with code 0 can only come from
    // the stop request.
    ASSERT_TRUE(
        feed.Start(testing::FeedProgram(), Arguments({"--fps", "60"}), ChildOutput::Separate));
    // Bounded by a count: a feed that never publishes fails here instead of hanging.
    for (int look = 0; look < 100000 && !feed.HasExited() &&
                       ChannelView::Validate(camera.MappedBytes()).LatestSequence() == 0;
         ++look)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The stop has to reach a feed that is already publishing. Without this check a feed that
    // failed at its start would only show up later as a puzzling exit code.
    ASSERT_NE(ChannelView::Validate(camera.MappedBytes()).LatestSequence(), 0u);
#ifdef _WIN32
    if (!feed.RequestStop()) {
        GTEST_SKIP() << "GenerateConsoleCtrlEvent failed (error " << GetLastError()
                     << "): Wine runs this test program without a console, so no console "
                        "control event can reach the feed";
    }
#else
    ASSERT_TRUE(feed.RequestStop());
#endif
    EXPECT_EQ(feed.Wait(), 0) << feed.Errors();
    // rfind with position 0 can match only at the very start, so this asks whether the output
    // begins with the line.
    EXPECT_EQ(feed.Output().rfind(kNoAppLine, 0), 0u)
        << "said once, however many frames went out unread: " << feed.Output();
    // The number of frames depends on when the stop arrives, so only the text after it is
    // compared.
    EXPECT_NE(feed.Output().find(" frames, but no app read them\n"), std::string::npos)
        << feed.Output();
    // Just one line may follow the first, so neither line was repeated for the frames in between.
    EXPECT_TRUE(EndsWithOneLine(feed.Output().substr(kNoAppLine.size()))) << feed.Output();
    EXPECT_EQ(feed.Errors(), "");
}

// YUV4MPEG2 of 4:2:0 frames whose every sample of frame n is n + plane * 40 (and `lumaBase`
// more in the luma), so that each frame tells which it is.
std::vector<std::uint8_t> Y4mClip(std::uint32_t width, std::uint32_t height, int frames,
                                  const std::string& parameters, int lumaBase = 0) {
    // The space before the parameters is added only when there are some: with none, 64x36 gives
    // "YUV4MPEG2 W64 H36" and the newline.
    const std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" +
                               std::to_string(height) +
                               (parameters.empty() ? "" : " " + parameters) + "\n";
    std::vector<std::uint8_t> clip(header.begin(), header.end());
    const std::size_t luma = std::size_t(width) * height;
    // Numbers start at 1 to match the channel's sequence numbers. Frame 3 has luma 3 (plus
    // lumaBase), first chroma plane 43 and second 83. Each chroma plane is a quarter of the luma,
    // which holds for even widths and heights: 2x578 has 1156 luma samples and 289 in each chroma
    // plane.
    for (int n = 1; n <= frames; ++n) {
        const std::string marker = "FRAME\n";
        clip.insert(clip.end(), marker.begin(), marker.end());
        clip.insert(clip.end(), luma, static_cast<std::uint8_t>(lumaBase + n));
        clip.insert(clip.end(), luma / 4, static_cast<std::uint8_t>(n + 40));
        clip.insert(clip.end(), luma / 4, static_cast<std::uint8_t>(n + 80));
    }
    return clip;
}

// What the SDK makes of frame n of such a clip, read with `matrix`.
std::vector<std::uint8_t> ExpectedFrame(std::uint32_t width, std::uint32_t height, int n,
                                        KestProducerYuvMatrix matrix, int lumaBase = 0) {
    // A clip of n frames ends with frame n, so its last frameBytes bytes are that frame without
    // any header or marker. For 64x48 that is 64 * 48 * 3 / 2 = 4608 bytes.
    const std::vector<std::uint8_t> clip = Y4mClip(width, height, n, "", lumaBase);
    const std::size_t frameBytes = std::size_t(width) * height * 3 / 2;
    VideoFormat format;
    format.width = width;
    format.height = height;
    format.pixelFormat = KEST_PRODUCER_FORMAT_I420;
    format.frameBytes = frameBytes;
    const KestProducerPicture picture =
        PictureOf(format, {clip.data() + clip.size() - frameBytes, frameBytes}, matrix);
    std::vector<std::uint8_t> frame(kFrameBytes);
    PictureScaler scaler;
    // Render relies on what Prepare sets up for this picture, so the order matters. As the SDK's
    // own scaler draws the expected frame, the tests show that the feed agrees with the SDK, not
    // that the colours are right in themselves.
    EXPECT_TRUE(scaler.Prepare(picture));
    scaler.Render(picture, frame);
    return frame;
}

struct LatestFrame {
    std::uint64_t sequence = 0;
    std::uint64_t stamp = 0;
    // Sized in advance, because ReadLatestFrame fills the buffer it is handed.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kFrameBytes);
};

// Number and picture are fetched in two steps, so they surely belong together only when nothing is
// being published. The tests call this after the feed has exited.
LatestFrame ReadLatest(FrameChannel& camera) {
    LatestFrame latest;
    const ChannelView view = ChannelView::Validate(camera.MappedBytes());
    latest.sequence = view.LatestSequence();
    EXPECT_TRUE(view.ReadLatestFrame(latest.bytes, kFrameStride, latest.stamp));
    return latest;
}

TEST_F(FeedProcessTest, AJpegIsTakenWhereThePlatformDecodesIt) {
    const std::string jpeg = KEST_FEED_TEST_JPEG;
    FrameChannel camera;
    ASSERT_TRUE(camera.Open());
    const ChildResult result =
        RunFeedProcess(Arguments({"--picture", jpeg, "--seconds", "1", "--fps", "2"}));
#ifdef _WIN32
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    const LatestFrame latest = ReadLatest(camera);
    // 4:3 in 16:9: bars of 240 columns left and right; the colour 0x3366CC within JPEG's loss.
    const std::uint8_t* bar = latest.bytes.data() + 540 * kFrameStride + 239 * 4;
    EXPECT_EQ(std::vector<std::uint8_t>(bar, bar + 4), (std::vector<std::uint8_t>{0, 0, 0, 255}));
    const std::uint8_t* centre = latest.bytes.data() + 540 * kFrameStride + 960 * 4;
    // Blue is stored first, so the bytes of 0x3366CC are expected in reverse order.
    EXPECT_NEAR(centre[0], 0xCC, 8);
    EXPECT_NEAR(centre[1], 0x66, 8);
    EXPECT_NEAR(centre[2], 0x33, 8);
#else
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.errors, "kest-feed: '" + jpeg + "' is not a valid PNG picture\n");
    // The picture is refused before anything is published, so the channel that this test opened
    // still has no frame.
    EXPECT_EQ(ChannelView::Validate(camera.MappedBytes()).LatestSequence(), 0u);
#endif
}

// Run without --seconds, so the end of the file has to end the run, with exit code 0 and every
// frame published.
TEST_F(FeedProcessTest, AY4mFileIsPublishedFrameByFrameToItsEnd) {
    // 4:3, so with bars; ten frames a second keeps the run short.
    const std::string path = File(".y4m", Y4mClip(64, 48, 3, "F10:1 Ip A1:1 C420jpeg"));
    FrameChannel camera;
    ASSERT_TRUE(camera.Open());
    const ChildResult result = RunFeedProcess(Arguments({"--y4m", path}));
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output, kNoAppLine + UnreadEnd(3));
    const LatestFrame latest = ReadLatest(camera);
    EXPECT_EQ(latest.sequence, 3u);
    EXPECT_EQ(latest.stamp, 3u);
    EXPECT_TRUE(latest.bytes == ExpectedFrame(64, 48, 3, KEST_PRODUCER_MATRIX_BT601));
}

TEST_F(FeedProcessTest, AY4mIsReadInTheMatrixOfItsSizeUnlessOneIsGiven) {
    struct Case {
        std::uint32_t width, height;
        const char* matrixOption;  // nullptr: none
        KestProducerYuvMatrix read;
    };
    // The cases sit on both sides of the limits: BT.709 is used from a width of 1280, or from a
    // height above 576, and either is enough. 1278 and 578 are the nearest even sizes, as 4:2:0
    // needs them. In the last two cases the option goes against what the size would give.
    const Case cases[] = {
        {64, 48, nullptr, KEST_PRODUCER_MATRIX_BT601},
        {720, 576, nullptr, KEST_PRODUCER_MATRIX_BT601},
        {2, 578, nullptr, KEST_PRODUCER_MATRIX_BT709},
        {1278, 2, nullptr, KEST_PRODUCER_MATRIX_BT601},
        {1280, 2, nullptr, KEST_PRODUCER_MATRIX_BT709},
        {64, 48, "bt709", KEST_PRODUCER_MATRIX_BT709},
        {1280, 720, "bt601", KEST_PRODUCER_MATRIX_BT601},
    };
    constexpr int kLumaBase = 100;  // a colour that the two matrices show apart
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                     (c.matrixOption ? c.matrixOption : "untold"));
        const std::string path = File(".y4m", Y4mClip(c.width, c.height, 1, "F30:1", kLumaBase));
        // SetUp runs once for the whole test, so each case clears the channel itself; otherwise a
        // frame from the case before could be taken for its own.
        testing::RemoveSection(kFrameChannelName);
        FrameChannel camera;
        ASSERT_TRUE(camera.Open());
        std::vector<std::string> arguments = {"--y4m", path};
        if (c.matrixOption)
            arguments.insert(arguments.end(), {"--matrix", c.matrixOption});
        const ChildResult result = RunFeedProcess(Arguments(arguments));
        ASSERT_EQ(result.exitCode, 0) << result.errors;
        const std::vector<std::uint8_t> other =
            ExpectedFrame(c.width, c.height, 1,
                          c.read == KEST_PRODUCER_MATRIX_BT601 ? KEST_PRODUCER_MATRIX_BT709
                                                               : KEST_PRODUCER_MATRIX_BT601,
                          kLumaBase);
        const std::vector<std::uint8_t> expected =
            ExpectedFrame(c.width, c.height, 1, c.read, kLumaBase);
        // If both matrices gave the same picture, the next check would pass whichever one the feed
        // used, so the clip's colour has to tell them apart.
        ASSERT_TRUE(expected != other);
        EXPECT_TRUE(ReadLatest(camera).bytes == expected);
    }
}

TEST_F(FeedProcessTest, ATruncatedLastFrameIsLeftOutWithOneWarning) {
    std::vector<std::uint8_t> clip = Y4mClip(64, 36, 3, "F30:1");
    // A 64x36 frame has 64 * 36 * 3 / 2 = 3456 bytes, so cutting 1000 leaves 2456 of the third
    // frame and does not touch the second.
    clip.resize(clip.size() - 1000);
    const std::string path = File(".y4m", clip);
    FrameChannel camera;
    ASSERT_TRUE(camera.Open());
    const ChildResult result = RunFeedProcess(Arguments({"--y4m", path}));
    // The cut is a warning and not a failure, because whole frames came before it; the next test
    // has none and expects exit code 2.
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors, "kest-feed: warning: the last frame of '" + path +
                                 "' is cut short (2456 of 3456 bytes); it was not published\n");
    EXPECT_EQ(result.output, kNoAppLine + UnreadEnd(2));
    EXPECT_TRUE(ReadLatest(camera).bytes == ExpectedFrame(64, 36, 2, KEST_PRODUCER_MATRIX_BT601));
}

TEST_F(FeedProcessTest, AVideoWhoseOnlyFrameIsCutShortPublishesNothingAndFails) {
    // With --loop the feed must not go back to the start again and again in search of a whole
    // frame. No --seconds is given, so the run ends only if the feed gives up by itself.
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "--loop" : "once");
        std::vector<std::uint8_t> clip = Y4mClip(64, 36, 1, "F30:1");
        clip.resize(clip.size() - 1000);
        const std::string path = File(".y4m", clip);
        FrameChannel camera;
        ASSERT_TRUE(camera.Open());
        std::vector<std::string> arguments = {"--y4m", path};
        if (loop)
            arguments.push_back("--loop");
        const ChildResult result = RunFeedProcess(Arguments(arguments));
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.errors, "kest-feed: '" + path +
                                     "' has no whole frame: its first is cut short (2456 of "
                                     "3456 bytes); nothing was published\n");
        // Holds in the second pass too, although the section is not cleared in between, because
        // neither pass publishes a frame.
        EXPECT_EQ(ChannelView::Validate(camera.MappedBytes()).LatestSequence(), 0u);
    }
}

TEST_F(FeedProcessTest, LoopPlaysTheFileAgainUntilTheTimeIsUp) {
    // Two frames at 20 a second for one second: the file four times over, then the stop.
    const std::string path = File(".y4m", Y4mClip(32, 18, 2, "F20:1"));
    FrameChannel camera;
    ASSERT_TRUE(camera.Open());
    const ChildResult result =
        RunFeedProcess(Arguments({"--y4m", path, "--loop", "--seconds", "1", "--fps", "8"}));
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    // --fps outranks the stream's own rate: eight frames in the second.
    EXPECT_EQ(result.output, kNoAppLine + UnreadEnd(8));
    const LatestFrame latest = ReadLatest(camera);
    // The stamp counts on over the repeats: it is 8 after four rounds of two frames and does not
    // start again with the file.
    EXPECT_EQ(latest.stamp, 8u);
    EXPECT_TRUE(latest.bytes == ExpectedFrame(32, 18, 2, KEST_PRODUCER_MATRIX_BT601))
        << "the eighth is the file's second";
}

TEST_F(FeedProcessTest, RawFramesOfTheGivenFormat) {
    // Two 4x2 RGB24 frames, the second all one colour.
    std::vector<std::uint8_t> raw(48, 7);
    // A 4x2 RGB24 frame has 4 * 2 * 3 = 24 bytes, so the second one begins at 24. The first keeps
    // the value 7, which would show up below if it were still the latest.
    for (std::size_t i = 24; i < 48; i += 3) {
        raw[i] = 200;
        raw[i + 1] = 100;
        raw[i + 2] = 50;
    }
    const std::string path = File(".rgb", raw);
    FrameChannel camera;
    ASSERT_TRUE(camera.Open());
    // --raw takes two values, the format and the file. Raw frames carry no rate of their own, and
    // 50 a second ends the run after a few hundredths of a second.
    const ChildResult result =
        RunFeedProcess(Arguments({"--raw", "4x2:rgb24", path, "--fps", "50"}));
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.output, kNoAppLine + UnreadEnd(2));
    const LatestFrame latest = ReadLatest(camera);
    // 4x2 fills the width, 960 rows high from row 60: blue, green, red, alpha exactly as they
    // were, enlarged; above it the bar.
    const std::size_t middle = 540 * kFrameStride + 960 * 4;
    const int expected[4] = {50, 100, 200, 255};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(latest.bytes[middle + c], expected[c]) << c;
    // Row 59 is the last one of the upper bar. The byte looked at is red, which is 200 inside the
    // picture, so a picture placed one row too high would be noticed.
    EXPECT_EQ(latest.bytes[59 * kFrameStride + 960 * 4 + 2], 0);
}

// Unlike the test of user errors, this one leaves standard output unchecked, because the clip with
// junk at its end has a whole frame before the error.
TEST_F(FeedProcessTest, VideoInputThatCannotBeReadGivesOneLineAndAnExitCode) {
    const std::string missing = testing::TemporaryPath("-missing.y4m");
    const std::string notY4m = File(".y4m", std::vector<std::uint8_t>(100, 'x'));
    // 7682 is the next even width above the limit of 7680. The header alone is enough, since the
    // size is refused before a frame is needed.
    std::string tooWide = "YUV4MPEG2 W7682 H2\n";
    const std::string wide =
        File(".y4m", std::vector<std::uint8_t>(tooWide.begin(), tooWide.end()));
    std::vector<std::uint8_t> garbled = Y4mClip(4, 2, 1, "");
    // The junk stands right after the first whole frame, where the stream must either end or go on
    // with a FRAME marker.
    garbled.insert(garbled.end(), {'J', 'U', 'N', 'K', '\n'});
    const std::string junk = File(".y4m", garbled);
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    // Some of the cases that test the options name the file of 'x' bytes, yet expect the complaint
    // about the option: the command line is judged before the file's content. --png is reported as
    // --picture.
    const Case cases[] = {
        {{"--y4m", missing}, 1, "kest-feed: cannot open '" + missing + "': "},
        {{"--y4m", notY4m}, 2, "kest-feed: '" + notY4m + "' is not a YUV4MPEG2 stream\n"},
        {{"--y4m", wide},
         2,
         "kest-feed: '" + wide + "' has pictures of 7682x2; kest-feed takes 2x2 to 7680x4320\n"},
        {{"--y4m", junk},
         2,
         "kest-feed: '" + junk + "' has no YUV4MPEG2 FRAME marker where a frame should begin\n"},
        {{"--y4m", "-", "--loop"},
         2,
         "kest-feed: --loop needs a file: standard input cannot be read again (see kest-feed "
         "--help)\n"},
        {{"--pattern", "--loop"},
         2,
         "kest-feed: --loop repeats a --y4m or --raw file (see kest-feed --help)\n"},
        {{"--y4m", notY4m, "--png", notY4m},
         2,
         "kest-feed: --picture and --y4m exclude each other (see kest-feed --help)\n"},
        {{"--raw", "4x2:yuv420p", notY4m},
         2,
         "kest-feed: --raw needs WIDTHxHEIGHT:FORMAT with a format of bgra, rgba, bgr24, "
         "rgb24, gray8, i420, nv12, yuy2, uyvy, i422, i444, i400, not '4x2:yuv420p' (see "
         "kest-feed --help)\n"},
        {{"--raw", "5x2:i420", notY4m},
         2,
         "kest-feed: --raw pictures must be 2x2 to 7680x4320, even where the format's chroma "
         "layout needs it (see kest-feed --help)\n"},
        {{"--y4m"},
         2,
         "kest-feed: --y4m needs a file name, or - for standard input (see kest-feed --help)\n"},
        {{"--matrix", "bt2020"},
         2,
         "kest-feed: --matrix needs bt709 or bt601, not 'bt2020' (see kest-feed --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
        const ChildResult result = RunFeedProcess(Arguments(c.arguments));
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.errors.substr(0, c.message.size()), c.message) << result.errors;
        EXPECT_TRUE(EndsWithOneLine(result.errors)) << result.errors;
    }
}

}  // namespace
}  // namespace velmora::kest::camera
