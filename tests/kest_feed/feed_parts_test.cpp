// The parts of kest-feed in this process: its command line, the pattern, the fitting of a
// still picture, the pacing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "producer/frame_schedule.h"
#include "tests/kest_feed/pattern_reading.h"
#include "tools/kest_feed/feed_options.h"
#include "tools/kest_feed/presence_report.h"
#include "tools/kest_feed/test_pattern.h"
#include "tools/still_picture/picture_fit.h"

namespace velmora::kest::camera {
namespace {

// Each row gives the arguments and the options they have to produce. An empty picture stands for
// the pattern, 30 is the default frame rate, and 0 seconds means that --seconds was not given, as
// the option itself refuses 0. The highest and lowest accepted values, 240 and 1 frames or 86400
// seconds, are among the rows.
TEST(FeedOptionsTest, AcceptedCommandLines) {
    struct Case {
        std::vector<std::string> arguments;
        std::string picture;
        std::uint32_t fps, seconds;
    };
    const Case cases[] = {
        {{}, "", 30, 0},
        {{"--pattern"}, "", 30, 0},
        {{"--picture", "a.png", "--fps", "5"}, "a.png", 5, 0},
        {{"--png", "b.png"}, "b.png", 30, 0},
        {{"--seconds", "2", "--fps", "240"}, "", 240, 2},
        {{"--fps", "1", "--seconds", "86400"}, "", 1, 86400},
    };
    for (const Case& c : cases) {
        // Fresh options for each row, so a value left by one command line cannot make the next one
        // pass.
        FeedOptions options;
        std::string error;
        ASSERT_TRUE(ParseFeedOptions(c.arguments, options, error)) << error;
        EXPECT_EQ(options.picturePath, c.picture);
        EXPECT_EQ(options.input, c.picture.empty() ? FeedInput::Pattern : FeedInput::Picture);
        EXPECT_EQ(options.fps, c.fps);
        EXPECT_EQ(options.seconds, c.seconds);
    }
}

// A leading zero is accepted, so "08" is camera 8, and a command line without --camera means
// camera 1.
TEST(FeedOptionsTest, CameraNumbersOneToEight) {
    for (const auto& [text, camera] :
         {std::pair{"1", 1u}, std::pair{"2", 2u}, std::pair{"8", 8u}, std::pair{"08", 8u}}) {
        FeedOptions options;
        std::string error;
        ASSERT_TRUE(ParseFeedOptions({"--camera", text}, options, error)) << error;
        EXPECT_EQ(options.camera, camera) << text;
    }
    FeedOptions options;
    std::string error;
    ASSERT_TRUE(ParseFeedOptions({}, options, error)) << error;
    EXPECT_EQ(options.camera, 1u);
}

// The whole message is compared, so a change of wording has to be made here too. Camera 4294967297
// is 2 to the 32nd plus 1: cut to 32 bits it would pass as camera 1, so the range has to be
// checked before narrowing. --png and --picture count as one option, which is why giving both is
// reported as "given twice". Signs are refused even where the number would fit.
TEST(FeedOptionsTest, RefusedCommandLinesSayWhy) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    const Case cases[] = {
        {{"--fps"}, "--fps needs a value"},
        {{"--fps", "241"}, "--fps needs a whole number from 1 to 240, not '241'"},
        {{"--fps", "+5"}, "--fps needs a whole number from 1 to 240, not '+5'"},
        {{"--fps", "99999999999"}, "--fps needs a whole number from 1 to 240, not '99999999999'"},
        {{"--seconds", "0"}, "--seconds needs a whole number from 1 to 86400, not '0'"},
        {{"--fps", "5", "--fps", "6"}, "--fps is given twice"},
        {{"--camera", "0"}, "--camera needs a camera number from 1 to 8, not '0'"},
        {{"--camera", "9"}, "--camera needs a camera number from 1 to 8, not '9'"},
        {{"--camera", "+2"}, "--camera needs a camera number from 1 to 8, not '+2'"},
        {{"--camera", "4294967297"},
         "--camera needs a camera number from 1 to 8, not '4294967297'"},
        {{"--camera", "2", "--camera", "3"}, "--camera is given twice"},
        {{"--camera"}, "--camera needs a value"},
        {{"--png", ""}, "--png needs a file name"},
        {{"--picture", ""}, "--picture needs a file name"},
        {{"--picture", "a", "--picture", "b"}, "--picture is given twice"},
        {{"--picture", "a", "--png", "b"}, "--png is given twice"},
        {{"--png", "a", "--pattern"}, "--pattern and --picture exclude each other"},
        {{"pattern"}, "unexpected argument 'pattern'"},
        {{"--patern"}, "unknown option '--patern'"},
        {{"--matrix", "bt709", "--matrix", "bt601"}, "--matrix is given twice"},
        {{"--range"}, "--range needs a value"},
    };
    for (const Case& c : cases) {
        FeedOptions options;
        std::string error;
        // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
        EXPECT_FALSE(ParseFeedOptions(c.arguments, options, error));
        EXPECT_EQ(error, c.error);
    }
}

// matrixGiven separates a matrix chosen on the command line from the default one. The same options
// object is parsed into three times, so "given twice" has to be judged within one command line and
// not from what an earlier parse left behind.
TEST(FeedOptionsTest, TheMatrixIsLeftToTheVideoUnlessGiven) {
    FeedOptions options;
    std::string error;
    ASSERT_TRUE(ParseFeedOptions({"--y4m", "-"}, options, error)) << error;
    EXPECT_FALSE(options.matrixGiven);
    for (const auto& [text, matrix] : {std::pair{"bt601", KEST_PRODUCER_MATRIX_BT601},
                                       std::pair{"bt709", KEST_PRODUCER_MATRIX_BT709}}) {
        ASSERT_TRUE(ParseFeedOptions({"--matrix", text, "--y4m", "-"}, options, error)) << error;
        EXPECT_TRUE(options.matrixGiven);
        EXPECT_EQ(options.matrix, matrix) << text;
    }
}

// Look returns a line when the state differs from the one last reported and an empty string
// otherwise. The second run shows that the report remembers an earlier reader: after the channel
// is lost and comes back without a heartbeat, the line is the one for an app that stopped, not the
// one for an app that has not come yet.
TEST(PresenceReportTest, OneLineForEachChangeOfWhoIsThere) {
    const std::string noCamera = "no camera yet: waiting for an app to open Kest Camera";
    const std::string noApp = "the camera is there, but no app reads it yet: waiting for one";
    const std::string reading = "an app is reading the frames";
    const std::string gone = "the app stopped reading the frames: waiting for one to read again";
    struct Look {
        bool channel, alive;
        std::string line;
    };
    const std::vector<std::vector<Look>> runs = {
        // The camera comes, then an app, which leaves and comes back.
        {{false, false, noCamera},
         {false, false, ""},
         {true, false, noApp},
         {true, false, ""},
         {true, true, reading},
         {true, true, ""},
         {true, false, gone},
         {true, false, ""},
         {true, true, reading}},
        // An app already reading at the first look; the channel lost is no camera again.
        {{true, true, reading}, {false, false, noCamera}, {true, false, gone}},
        // A heartbeat without a channel cannot be.
        {{false, true, noCamera}, {true, false, noApp}},
    };
    for (std::size_t run = 0; run < runs.size(); ++run) {
        // Each run starts with a new report, because what Look returns depends on the looks before
        // it.
        PresenceReport report;
        bool read = false;
        for (std::size_t look = 0; look < runs[run].size(); ++look) {
            const Look& l = runs[run][look];
            SCOPED_TRACE("run " + std::to_string(run) + ", look " + std::to_string(look));
            EXPECT_EQ(report.Look(l.channel, l.alive), l.line);
            // Once a reading line has been expected this stays true for the rest of the run, so
            // AppHasRead must not fall back when the app leaves or the channel is lost.
            read = read || l.line == reading;
            EXPECT_EQ(report.AppHasRead(), read);
        }
    }
}

// Each deadline has to be worked out from the frame number, rounded down to whole nanoseconds:
// frame 2 is due at 66666666 and frame 30 at exactly one second. Adding 33333333 thirty times
// would give 999999990 instead, and after an hour of 108000 frames the sum would be 36
// microseconds short.
TEST(FramePacerTest, DeadlinesCountFromTheStartWithoutDrift) {
    const FrameSchedule::Clock::time_point start{};
    const FrameSchedule pacer(start, 30, 1);
    EXPECT_EQ(pacer.Due(0), start);
    EXPECT_EQ(pacer.Due(1) - start, std::chrono::nanoseconds(33333333));
    EXPECT_EQ(pacer.Due(2) - start, std::chrono::nanoseconds(66666666));
    EXPECT_EQ(pacer.Due(30) - start, std::chrono::seconds(1));
    EXPECT_EQ(pacer.Due(30 * 3600 + 1) - start,
              std::chrono::hours(1) + std::chrono::nanoseconds(33333333));
}

// The time is given in milliseconds of the day: 45296 seconds and 789 milliseconds have to read as
// 12:34:56.789. The frame number is padded to eight digits.
TEST(TestPatternTest, BarsBoxCounterAndClock) {
    // Filled with a value the pattern has to overwrite, so a pixel left undrawn shows up in the
    // alpha check below.
    std::vector<std::uint8_t> picture(kFrameBytes, 0x11);
    DrawTestPattern(picture, 1234567, (12 * 3600 + 34 * 60 + 56) * 1000 + 789);
    EXPECT_TRUE(testing::BarsAreRight(picture));
    EXPECT_EQ(testing::ReadCounterDigits(picture), "01234567");
    EXPECT_EQ(testing::ReadText(picture, kTextLeft, kCounterTop, 5, "AEFKMRST"), "FRAME");
    EXPECT_EQ(testing::ReadText(picture, kTextLeft, kClockTop, 12, "0123456789:."), "12:34:56.789");
    // Every fourth byte, starting at 3, is an alpha value. ASSERT stops at the first bad one
    // instead of reporting each pixel of the frame.
    for (std::size_t i = 3; i < picture.size(); i += 4)
        ASSERT_EQ(picture[i], 255) << "pixel " << i / 4;

    // The box moves by one step a frame inside its band.
    const int y = kBandTop + kBandHeight / 2;
    // The box's left edge is lit and the first pixel past its width is not, which fixes both its
    // place and its size.
    EXPECT_TRUE(testing::IsLit(picture, BoxLeft(1234567), y));
    EXPECT_FALSE(testing::IsLit(picture, BoxLeft(1234567) + kBoxSize, y));
    EXPECT_EQ(BoxLeft(1) - BoxLeft(0), kBoxStep);
    EXPECT_EQ(BoxLeft(0), 0);
    // The whole division gives the last step at which the box still fits inside the frame; the
    // step after it has to return to the left edge, so the box is never drawn across the right
    // one.
    EXPECT_LE(BoxLeft((kFrameWidth - kBoxSize) / kBoxStep), int{kFrameWidth - kBoxSize});
    EXPECT_EQ(BoxLeft((kFrameWidth - kBoxSize) / kBoxStep + 1), 0) << "starts over";
}

// The counter keeps its last eight digits, so 123456789012 becomes 56789012. The clock starts
// again after 86400000 milliseconds, one day, which leaves 61001: one minute, one second and one
// millisecond.
TEST(TestPatternTest, TextWrapsRatherThanOverflowing) {
    char text[24];
    FormatCounter(123456789012ull, text);
    EXPECT_STREQ(text, "FRAME 56789012");
    FormatClock(86400000u + 61001u, text);
    EXPECT_STREQ(text, "00:01:01.001");
}

// Each pixel of the still grows to a block of 540 by 540: columns 420 to 959 and 960 to 1499, rows
// 0 to 539 and 540 to 1079. The probes sit on both sides of these edges, so they also show that
// neighbouring colours are not blended and that the rows are not flipped.
TEST(PictureFitTest, StillIsScaledIntoPlaceWithBlackBars) {
    StillPicture still;
    still.width = 2;
    still.height = 2;
    still.bgra = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255};
    // Not black beforehand, so the bars pass only if FitToFrame writes them, alpha included.
    std::vector<std::uint8_t> frame(kFrameBytes, 0x77);
    FitToFrame(still, frame);
    // 2x2 becomes 1080x1080 at x 420.
    auto pixel = [&](int x, int y) {
        // A row starts at y times the stride in bytes, and a pixel takes four bytes from there.
        const std::uint8_t* p = frame.data() + static_cast<std::size_t>(y) * kFrameStride +
                                static_cast<std::size_t>(x) * 4;
        return std::vector<std::uint8_t>(p, p + 4);
    };
    using Bytes = std::vector<std::uint8_t>;
    EXPECT_EQ(pixel(419, 500), (Bytes{0, 0, 0, 255}));
    EXPECT_EQ(pixel(420, 0), (Bytes{10, 20, 30, 255}));
    EXPECT_EQ(pixel(959, 539), (Bytes{10, 20, 30, 255}));
    EXPECT_EQ(pixel(960, 539), (Bytes{40, 50, 60, 255}));
    EXPECT_EQ(pixel(959, 540), (Bytes{70, 80, 90, 255}));
    EXPECT_EQ(pixel(1499, 1079), (Bytes{100, 110, 120, 255}));
    EXPECT_EQ(pixel(1500, 1079), (Bytes{0, 0, 0, 255}));
}

// A still of 100 by 100 needs 40000 bytes and this one holds 16. The mismatch has to give an
// opaque black frame, with none of the white bytes shown and none of the earlier 0x77 left.
TEST(PictureFitTest, AStillWhoseBytesDoNotMatchItsSizeGivesBlack) {
    StillPicture still;
    still.width = 100;
    still.height = 100;
    still.bgra.assign(16, 0xFF);
    std::vector<std::uint8_t> frame(kFrameBytes, 0x77);
    FitToFrame(still, frame);
    for (std::size_t i = 0; i < frame.size(); i += 4)
        ASSERT_TRUE(frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 0 && frame[i + 3] == 255)
            << "pixel " << i / 4;
}

}  // namespace
}  // namespace velmora::kest::camera
