// The parts of kest-host that decide something: the command line, the sorting of pictures,
// the request statistics and pacing, and the pictures' conversions for the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "channel/camera_channel_name.h"
#include "server/camera_source_clsid.h"
#include "tests/kest_host/tool_process.h"
#include "tools/kest_host/frame_classifier.h"
#include "tools/kest_host/host_options.h"
#include "tools/kest_host/output_file.h"
#include "tools/kest_host/picture_conversion.h"
#include "tools/kest_host/request_pacer.h"
#include "tools/kest_host/request_statistics.h"
#include "tools/kest_host/run_summary.h"
#include "tools/kest_host/y4m_writer.h"

namespace velmora::kest::camera::host {
namespace {

// Checks kest-host's building blocks in process, without starting the tool or loading a camera
// library. The option and mode tests are tables: a row of input goes through the parser and comes
// back as a result or as an exact error text. The classifier, statistics and pacer are fed made-up
// pictures, durations and time points, so no test here waits on a clock. The conversion and video
// tests share a 16x8 picture whose bytes can be worked out by hand. WrittenVideo is where a file
// is really written; it reads the bytes back for the layout checks.
struct AcceptedCase {
    std::vector<std::string> arguments;
    // The run's seconds times the mode's rate: 0.25 s at 60 fps is 15, 2 s at 30 fps is 60.
    std::uint32_t sampleCount;
    HostMode mode;
    // Sample indexes counted from 0, in the order the snapshots were given and not sorted by time.
    std::vector<std::uint32_t> snapshotSamples;
};

// What the parser must give when neither --mode nor --format is named. Other tests reuse it as a
// known starting value and as the reference for video sizes.
constexpr HostMode kDefault{1920, 1080, 60, PictureFormat::Nv12};

TEST(HostOptionsTest, AcceptedCommandLines) {
    // Rows worth knowing: 0.001 s at 60 fps is 0.06 of a sample and still gives a run of one;
    // --format changes the subtype alone and keeps the default size and rate; of two --mode
    // options the later one holds.
    const AcceptedCase cases[] = {
        {{}, 60, kDefault, {}},
        {{"--seconds", "0.25"}, 15, kDefault, {}},
        {{"--seconds", "2", "--format", "rgb32"}, 120, {1920, 1080, 60, PictureFormat::Rgb32}, {}},
        {{"--format", "YUY2"}, 60, {1920, 1080, 60, PictureFormat::Yuy2}, {}},
        {{"--seconds", "0.001"}, 1, kDefault, {}},
        {{"--snapshot", "0.5=a.png", "--snapshot", "0=b.png"}, 60, kDefault, {30, 0}},
        // The run's samples and the snapshots' are counted at the mode's rate.
        {{"--mode", "1280x720@30:yuy2", "--seconds", "2", "--snapshot", "0.5=a.png"},
         60,
         {1280, 720, 30, PictureFormat::Yuy2},
         {15}},
        {{"--mode", "640x360@30:Rgb32"}, 30, {640, 360, 30, PictureFormat::Rgb32}, {}},
        {{"--mode", "1920x1080@60:NV12", "--mode", "1280x720@60:NV12"},
         60,
         {1280, 720, 60, PictureFormat::Nv12},
         {}},
    };
    for (const AcceptedCase& accepted : cases) {
        // New for each row, so that a snapshot or mode of an earlier row cannot reach the next
        // one.
        HostOptions options;
        std::string error;
        ASSERT_TRUE(ParseHostOptions(accepted.arguments, options, error)) << error;
        EXPECT_EQ(options.sampleCount, accepted.sampleCount);
        // The text holds size, rate and subtype, so one comparison covers the whole mode.
        EXPECT_EQ(ModeText(options.mode), ModeText(accepted.mode));
        std::vector<std::uint32_t> samples;
        for (const SnapshotRequest& snapshot : options.snapshots)
            samples.push_back(snapshot.sampleIndex);
        // Vector equality checks count and order together: 0.5 s and then 0 s must give {30, 0}.
        EXPECT_EQ(samples, accepted.snapshotSamples);
        // No row names a class, a camera or a library, so the defaults must come out: the default
        // camera class and an empty path.
        EXPECT_TRUE(IsEqualGUID(options.clsid, CameraSourceClsid));
        EXPECT_TRUE(options.libraryPath.empty());
    }
}

TEST(HostOptionsTest, RefusedCommandLinesNameWhatIsWrong) {
    // A snapshot at exactly the run's length is refused: at 60 fps, 1 s would be sample 60, while
    // a run of 1 s has samples 0 to 59. The row with --snapshot before --seconds shows that this
    // limit can be judged only once the whole line is read.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--seconds"}, "--seconds needs a value"},
        {{"--seconds", "0"}, "--seconds needs a time above 0 and up to 3600 seconds, not '0'"},
        {{"--seconds", "-1"}, "--seconds needs a time above 0 and up to 3600 seconds, not '-1'"},
        {{"--seconds", "1x"}, "--seconds needs a time above 0 and up to 3600 seconds, not '1x'"},
        {{"--seconds", "3601"},
         "--seconds needs a time above 0 and up to 3600 seconds, not '3601'"},
        {{"--format", "i420"}, "--format needs nv12, rgb32 or yuy2, not 'i420'"},
        {{"--mode"}, "--mode needs a value"},
        {{"--mode", "1280x720@30:YUY2", "--format", "nv12"},
         "--mode names the subtype already; give --format without it"},
        {{"--snapshot", "a.png"},
         "--snapshot needs TIME=FILE with a time of 0 seconds or more, not 'a.png'"},
        {{"--snapshot", "1="},
         "--snapshot needs TIME=FILE with a time of 0 seconds or more, not '1='"},
        {{"--snapshot", "-1=a.png"},
         "--snapshot needs TIME=FILE with a time of 0 seconds or more, not '-1=a.png'"},
        // The numbers as they were given.
        {{"--snapshot", "1=a.png"}, "--snapshot at 1 s is beyond the run of 1 s"},
        {{"--seconds", "0.5", "--snapshot", "0.50=a.png"},
         "--snapshot at 0.50 s is beyond the run of 0.5 s"},
        {{"--snapshot", "2e0=a.png", "--seconds", "1.5"},
         "--snapshot at 2e0 s is beyond the run of 1.5 s"},
        {{"--clsid", "{5977AE4F-1C65-48A0-B45F-8D50B8E2A01}"},
         "--clsid needs a CLSID like {5977AE4F-1C65-48A0-B45F-8D50B8E2A014}, not "
         "'{5977AE4F-1C65-48A0-B45F-8D50B8E2A01}'"},
        {{"--y4m", ""}, "--y4m needs a value"},
        {{"--camera", "0"}, "--camera needs a camera number from 1 to 8, not '0'"},
        {{"--camera", "9"}, "--camera needs a camera number from 1 to 8, not '9'"},
        {{"--camera", "two"}, "--camera needs a camera number from 1 to 8, not 'two'"},
        {{"--library"}, "--library needs a value"},
        // An unknown option is named as such, with or without a value after it.
        {{"--frobnicate", "1"}, "unknown option '--frobnicate'"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"stray"}, "unexpected argument 'stray'"},
    };
    for (const auto& [arguments, message] : cases) {
        HostOptions options;
        std::string error;
        EXPECT_FALSE(ParseHostOptions(arguments, options, error)) << message;
        // The whole text is compared, so the parser has to quote a value as it was typed: 0.50
        // must not become 0.5, nor 2e0 become 2.
        EXPECT_EQ(error, message);
    }
}

// What --mode reads: the shape and a subtype; which modes exist only the camera says.
TEST(HostModeTest, ModeTextReadsBackAndRefusesWhatIsNoMode) {
    HostMode mode;
    ASSERT_TRUE(ParseModeText("1280x720@30:yUy2", mode));
    EXPECT_EQ(mode, (HostMode{1280, 720, 30, PictureFormat::Yuy2}));
    EXPECT_EQ(ModeText(mode), "1280x720@30:YUY2");
    ASSERT_TRUE(ParseModeText("800x600@25:rgb32", mode)) << "offered or not is the camera's say";
    EXPECT_EQ(mode, (HostMode{800, 600, 25, PictureFormat::Rgb32}));
    // Near misses of the one accepted shape: a part left out, a zero size or rate, a capital X, a
    // sign, a fractional rate, a number too large, and a space or a second subtype after the end.
    // The text has to be used up completely for a mode to be accepted.
    for (const char* bad :
         {"", "1280x720", "1280x720@30", "1280x720@30:", "1280x720@30:I420", "1280x720@30:NV12 ",
          "x720@30:NV12", "1280x@30:NV12", "1280x720@:NV12", "0x720@30:NV12", "1280x720@0:NV12",
          "1280X720@30:NV12", "-1280x720@30:NV12", "1280x720@30.5:NV12", "1280x720@30/1:NV12",
          "999999x720@30:NV12", "1280x720@30:NV12:NV12"}) {
        // Starts from a known mode to catch a half-done parse: "1280x720@30:I420" has a good size
        // and rate before its bad subtype, and none of it may reach the output.
        HostMode untouched = kDefault;
        EXPECT_FALSE(ParseModeText(bad, untouched)) << bad;
        EXPECT_EQ(untouched, kDefault) << bad;
    }
}

// Has the same tail as Media Foundation's NV12 and YUY2 subtypes and differs from them in the
// first field alone, so that field must decide the match.
constexpr GUID kForeignSubtype = {0x30323449, 0, 0x10, {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}};

// Every offered type maps to its mode; a type the host cannot name maps to none.
TEST(HostModeTest, OfferedTypesGiveTheirModeAndPictureBytes) {
    // One type as a camera might offer it, with what the host should make of it; mode and bytes
    // count only where known is true.
    struct Case {
        OfferedType offered;
        bool known;
        HostMode mode;
        std::size_t bytes;
    };
    // The rate comes as a fraction and must be a whole number: 60/2 is taken as 30 fps, 30000/1001
    // is refused, and a denominator of 0 must be refused before anything is divided by it. Picture
    // sizes follow the subtype: 1.5 bytes a pixel for NV12, 2 for YUY2 and 4 for RGB32.
    const Case cases[] = {
        {{MFVideoFormat_NV12, 1920, 1080, 60, 1, 1920}, true, kDefault, 1920 * 1080 * 3 / 2},
        {{MFVideoFormat_YUY2, 1280, 720, 30, 1, 2560},
         true,
         {1280, 720, 30, PictureFormat::Yuy2},
         1280 * 720 * 2},
        {{MFVideoFormat_RGB32, 640, 360, 60, 2, 2560},
         true,
         {640, 360, 30, PictureFormat::Rgb32},
         640 * 360 * 4},
        {{MFVideoFormat_NV12, 1920, 1080, 30000, 1001, 1920}, false, {}, 0},
        {{MFVideoFormat_NV12, 1920, 1080, 30, 0, 1920}, false, {}, 0},
        {{kForeignSubtype, 1920, 1080, 30, 1, 1920}, false, {}, 0},
    };
    for (const Case& c : cases) {
        HostMode mode;
        EXPECT_EQ(ModeOfOffered(c.offered, mode), c.known) << SubtypeName(c.offered.subtype);
        // A refused type has no mode to compare, so the checks below would be meaningless for it.
        if (!c.known)
            continue;
        EXPECT_EQ(mode, c.mode) << ModeText(mode);
        EXPECT_EQ(PictureBytes(mode), c.bytes) << ModeText(mode);
        // Goes back from the mode's format to the subtype, so the two mappings cannot drift apart.
        EXPECT_TRUE(IsEqualGUID(SubtypeOf(mode.format), c.offered.subtype)) << ModeText(mode);
    }
}

TEST(HostOptionsTest, NoVideoLeavesTheY4mOut) {
    // Both orders are tried, because --no-video must win whether the path has been read already or
    // is still to come.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--y4m", "run.y4m", "--no-video"},
          std::vector<std::string>{"--no-video", "--y4m", "run.y4m"}}) {
        HostOptions options;
        std::string error;
        ASSERT_TRUE(ParseHostOptions(arguments, options, error)) << error;
        // An empty path is how the options say that no video is wanted.
        EXPECT_EQ(options.y4mPath, "");
    }
}

TEST(HostOptionsTest, TheHelpExplainsEveryOption) {
    const std::string help = HostUsage();
    // The two spaces before and the one after make this a search for an entry of its own: "--mode"
    // is not satisfied by "--list-modes", nor by a mention inside another option's text.
    for (const char* option :
         {"--library", "--camera", "--clsid", "--seconds", "--mode", "--format", "--list-modes",
          "--y4m", "--no-video", "--snapshot", "--summary", "--no-progress", "--version", "--help"})
        EXPECT_NE(help.find("  " + std::string(option) + " "), std::string::npos) << option;
}

TEST(HostY4mTest, FileBytesAreTheHeaderAndEveryFrame) {
    const std::string header = Y4mHeader(kDefault);
    EXPECT_EQ(header, "YUV4MPEG2 W1920 H1080 F60:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n");
    EXPECT_EQ(Y4mFileBytes(0, kDefault), header.size());
    // Each frame costs 6 bytes for "FRAME\n" plus the picture: 300 * (6 + 3110400) = 933121800
    // bytes after the header. The ull keeps the product in 64 bits, as longer runs would leave the
    // 32-bit range.
    EXPECT_EQ(Y4mFileBytes(300, kDefault), header.size() + 300ull * (6 + 1920 * 1080 * 3 / 2));
    const HostMode yuy2{640, 360, 30, PictureFormat::Yuy2};
    EXPECT_EQ(Y4mHeader(yuy2), "YUV4MPEG2 W640 H360 F30:1 Ip A1:1 C422 XCOLORRANGE=LIMITED\n");
    // 4:2:2 keeps two bytes a pixel, so a frame is 6 + 460800 bytes here, against 6 + 345600 for
    // 4:2:0 at the same size.
    EXPECT_EQ(Y4mFileBytes(2, yuy2), Y4mHeader(yuy2).size() + 2ull * (6 + 640 * 360 * 2));
    // Five seconds at the default stay below the warning, six go above it.
    EXPECT_LE(Y4mFileBytes(5 * 60, kDefault), kLargeVideoBytes);
    // 360 frames come to 1119746160 bytes plus the header, so the limit has to lie between that
    // and the 933121800 of five seconds.
    EXPECT_GT(Y4mFileBytes(6 * 60, kDefault), kLargeVideoBytes);
}

// --camera asks for that camera's class and watches that camera's channel.
TEST(HostOptionsTest, CameraNumbersChooseTheClassAndTheWatchedChannel) {
    // Camera numbers start at 1 while the class table starts at 0, hence the number - 1 below.
    for (std::uint32_t number = 1; number <= kCameraCount; ++number) {
        HostOptions options;
        std::string error;
        ASSERT_TRUE(ParseHostOptions({"--camera", std::to_string(number)}, options, error))
            << error;
        EXPECT_TRUE(IsEqualGUID(options.clsid, kCameraClsids[number - 1])) << number;
        // Built into strings so that the characters are compared and not the addresses of two
        // arrays.
        EXPECT_EQ(std::basic_string<WCHAR>(CameraOfClass(options.clsid).channelName),
                  std::basic_string<WCHAR>(CameraChannelName(number)))
            << number;
    }
    // A class outside the table is still given a camera to watch, so callers always get a channel
    // name.
    const CLSID foreign = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    EXPECT_EQ(CameraOfClass(foreign).number, 1u) << "a foreign class watches camera 1's channel";
}

TEST(HostOptionsTest, ClsidTextWithAndWithoutBraces) {
    CLSID parsed{};
    ASSERT_TRUE(ParseClsid("{5977AE4F-1C65-48A0-B45F-8D50B8E2A014}", parsed));
    EXPECT_TRUE(IsEqualGUID(parsed, CameraSourceClsid));
    // Lower case and no braces must give the same class as the braced upper-case form above.
    ASSERT_TRUE(ParseClsid("5977ae4f-1c65-48a0-b45f-8d50b8e2a014", parsed));
    EXPECT_TRUE(IsEqualGUID(parsed, CameraSourceClsid));
    // In turn: nothing, braces around nothing, one digit too many, an underscore for a hyphen, and
    // a G among the hex digits.
    for (const char* bad :
         {"", "{}", "5977AE4F-1C65-48A0-B45F-8D50B8E2A0140", "5977AE4F_1C65-48A0-B45F-8D50B8E2A014",
          "5977AE4G-1C65-48A0-B45F-8D50B8E2A014"})
        EXPECT_FALSE(ParseClsid(bad, parsed)) << bad;
}

// One sample of a made-up run, with the answer the classifier owes for it.
struct Step {
    std::uint8_t picture;  // every byte of the picture
    // Whether the channel brought a new frame since the sample before, as the caller would report
    // it.
    bool channelMoved;
    FrameKind expected;
};

// Feeds all steps to one classifier, because an answer depends on the pictures that came earlier:
// the previous one and the known placeholder.
void RunSteps(const std::vector<Step>& steps) {
    FrameClassifier classifier(64);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Filled with a single value, so two steps have equal pictures exactly when their numbers
        // are equal. The size matches the 64 given to the classifier.
        const std::vector<std::uint8_t> picture(64, steps[i].picture);
        EXPECT_EQ(classifier.Classify(picture, steps[i].channelMoved), steps[i].expected)
            << "step " << i;
    }
}

TEST(FrameClassifierTest, WithoutAProducerTheFirstPictureIsThePlaceholder) {
    // The first picture, 7, comes while the channel stands still and is remembered as the
    // placeholder. Picture 1 is new once; shown again it is repeated, although the channel moved.
    // When 7 returns it is recognised by its bytes.
    RunSteps({{7, false, FrameKind::Placeholder},
              {7, false, FrameKind::Placeholder},
              {1, true, FrameKind::New},
              {1, true, FrameKind::Repeated},
              {7, false, FrameKind::Placeholder}});
}

TEST(FrameClassifierTest, WithAProducerThePlaceholderIsTheChangeWithoutANewFrame) {
    // A first picture with a moving channel is new and must not be taken for the placeholder. Here
    // the placeholder is learnt later, when 9 appears while the channel stands still; an unchanged
    // picture in the same situation, the second 2, is just repeated.
    RunSteps({{1, true, FrameKind::New},
              {2, true, FrameKind::New},
              {2, false, FrameKind::Repeated},
              {2, true, FrameKind::Repeated},
              {9, false, FrameKind::Placeholder},
              {9, false, FrameKind::Placeholder},
              {3, true, FrameKind::New},
              // Back after a start: the same placeholder, whatever the channel did.
              {9, true, FrameKind::Placeholder}});
}

TEST(RequestStatisticsTest, NearestRankPercentilesMaximumAndLateCount) {
    // Has room for the 100 values recorded below.
    RequestStatistics statistics(100);
    // With nothing recorded there is no rank to look up, and the answer is 0.
    EXPECT_EQ(statistics.PercentileNanoseconds(50), 0u);
    // Recorded out of order: the percentiles sort.
    for (std::uint64_t value = 100; value >= 1; --value)
        statistics.Record(value, value % 10 == 0);
    EXPECT_EQ(statistics.Count(), 100u);
    // Nearest rank takes a recorded value and never interpolates: of the sorted values 1 to 100,
    // rank 50 is 50 and rank 99 is 99.
    EXPECT_EQ(statistics.PercentileNanoseconds(50), 50u);
    EXPECT_EQ(statistics.PercentileNanoseconds(99), 99u);
    // Percentile 0 would be rank 0, which does not exist, so the smallest value is given.
    EXPECT_EQ(statistics.PercentileNanoseconds(0), 1u);
    EXPECT_EQ(statistics.MaxNanoseconds(), 100u);
    // The values 10, 20 and so on up to 100 were recorded as late.
    EXPECT_EQ(statistics.LateCount(), 10u);
}

TEST(RequestPacerTest, DeadlinesAreReckonedFromTheStartAndLatenessIsOnePeriod) {
    // A fixed time point stands in for the clock, so the results are exact.
    const RequestPacer::Clock::time_point start{};
    const RequestPacer pacer(start, 60);
    EXPECT_EQ(pacer.Deadline(60) - start, std::chrono::seconds(1));
    // Shows why a deadline must come from the sample's index and not from adding up rounded
    // periods: 216000 periods of 16666666 ns would end 144 microseconds short of the hour.
    EXPECT_EQ(pacer.Deadline(3600 * 60) - start, std::chrono::hours(1));
    // A sixtieth of a second is 16666666.67 ns; the fraction is cut off, not rounded up.
    EXPECT_EQ(pacer.Deadline(1) - start, std::chrono::nanoseconds(16666666));
    const auto deadline = pacer.Deadline(5);
    // The limit itself is still on time; one nanosecond past a full period is late.
    EXPECT_FALSE(pacer.IsLate(deadline, deadline + pacer.Period()));
    EXPECT_TRUE(pacer.IsLate(deadline, deadline + pacer.Period() + std::chrono::nanoseconds(1)));

    const RequestPacer slower(start, 30);
    EXPECT_EQ(slower.Deadline(30) - start, std::chrono::seconds(1));
    EXPECT_EQ(slower.Deadline(1) - start, std::chrono::nanoseconds(33333333));
    // 30 ms is within the 33.3 ms period of 30 fps, though at 60 fps the same delay would be late.
    EXPECT_FALSE(slower.IsLate(deadline, deadline + std::chrono::milliseconds(30)));
}

// A small picture: the conversions take any even size.
constexpr std::uint32_t kWidth = 16;
constexpr std::uint32_t kHeight = 8;
// 128 pixels, so a picture takes 192 bytes as NV12, 256 as YUY2, 512 as RGB32 and 384 as BGR.
constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;

// The caller keeps count within the size of bytes; nothing here checks it.
std::vector<std::uint8_t> First(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + count);
}

TEST(PictureConversionTest, Nv12BlackWhiteAndGreyToBgr) {
    // 128 in both chroma bytes means no colour, so the luma alone decides the grey of a pixel.
    std::vector<std::uint8_t> nv12(kPixels * 3 / 2, 128);
    std::vector<std::uint8_t> bgr(kPixels * 3);
    nv12[0] = 16;
    nv12[1] = 235;
    // Limited range maps 16..235 to 0..255: (126 - 16) * 255 / 219 is 128.08, which gives 128.
    nv12[2] = 126;
    Nv12ToBgr24(nv12, kWidth, kHeight, bgr);
    EXPECT_EQ(First(bgr, 9), (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 128, 128, 128}));
}

TEST(PictureConversionTest, Nv12ChromaOfPurePrimaries) {
    // BT.709 limited-range red: Y 63, Cb 102, Cr 240.
    std::vector<std::uint8_t> nv12(kPixels * 3 / 2, 0);
    nv12[0] = 63;
    // The chroma plane starts right after the luma, with Cb and Cr alternating; this first pair
    // belongs to the top left 2x2 block.
    nv12[kPixels] = 102;
    nv12[kPixels + 1] = 240;
    std::vector<std::uint8_t> bgr(kPixels * 3);
    Nv12ToBgr24(nv12, kWidth, kHeight, bgr);
    // The bytes are in the order blue, green, red. The input values are themselves rounded, so the
    // result may miss pure red by up to 2.
    EXPECT_LE(bgr[0], 2);
    EXPECT_LE(bgr[1], 2);
    EXPECT_GE(bgr[2], 253);
}

// Each pair shares its chroma: red's for the first pair, grey's for the second.
TEST(PictureConversionTest, Yuy2PairsShareTheirChroma) {
    std::vector<std::uint8_t> yuy2(kPixels * 2, 128);
    // Four bytes carry two pixels: luma, Cb, luma, Cr. The first pixel has luma 63 and the second
    // 16, both with Cb 102 and Cr 240; the next two are 235 and 126 without colour.
    const std::uint8_t pairs[] = {63, 102, 16, 240, 235, 128, 126, 128};
    std::copy(std::begin(pairs), std::end(pairs), yuy2.begin());
    std::vector<std::uint8_t> bgr(kPixels * 3);
    Yuy2ToBgr24(yuy2, kWidth, kHeight, bgr);
    EXPECT_LE(bgr[0], 2);
    EXPECT_LE(bgr[1], 2);
    EXPECT_GE(bgr[2], 253);
    // Black luma with red's chroma: no blue, a red below the full one.
    EXPECT_EQ(bgr[3], 0);
    // With luma 16 only the chroma's share of red is left, about 201 of 255.
    EXPECT_LT(bgr[5], bgr[2]);
    EXPECT_EQ((std::vector<std::uint8_t>(bgr.begin() + 6, bgr.begin() + 12)),
              (std::vector<std::uint8_t>{255, 255, 255, 128, 128, 128}));
    // The last pixel is converted too.
    EXPECT_EQ(bgr[kPixels * 3 - 1], 130);
}

TEST(PictureConversionTest, TooShortAPictureLeavesTheTargetAlone) {
    // The 7s are a marker: a conversion that began before checking the size would overwrite some
    // of them.
    std::vector<std::uint8_t> bgr(kPixels * 3, 7);
    // One byte short of a full picture is the closest case a size check can miss.
    Nv12ToBgr24(std::vector<std::uint8_t>(kPixels * 3 / 2 - 1), kWidth, kHeight, bgr);
    Yuy2ToBgr24(std::vector<std::uint8_t>(kPixels * 2 - 1), kWidth, kHeight, bgr);
    Rgb32ToBgr24(std::vector<std::uint8_t>(kPixels * 4 - 1), kWidth, kHeight, bgr);
    EXPECT_EQ(bgr, std::vector<std::uint8_t>(kPixels * 3, 7));
}

TEST(PictureConversionTest, Rgb32ToPlanesAndBack) {
    std::vector<std::uint8_t> rgb32(kPixels * 4, 255);
    // The first 2x2 block black, the rest white.
    for (std::size_t offset :
         {std::size_t{0}, std::size_t{4}, std::size_t{kWidth * 4}, std::size_t{kWidth * 4 + 4}})
        std::memset(&rgb32[offset], 0, 3);
    // 4:2:0 has one Cb and one Cr for each 2x2 block, so 32 of each for the 128 pixels.
    std::vector<std::uint8_t> luma(kPixels), cb(kPixels / 4), cr(kPixels / 4);
    Rgb32ToPlanes(rgb32, kWidth, kHeight, luma, cb, cr);
    EXPECT_EQ(luma[0], 16);
    // Pixel 2 is the first one right of the black block, so a block placed wrongly would show
    // here.
    EXPECT_EQ(luma[2], 235);
    EXPECT_EQ(luma[kPixels - 1], 235);
    // Black and white are both without colour, so the chroma stays 128 in the first block, the
    // next one and the last.
    EXPECT_EQ(cb[0], 128);
    EXPECT_EQ(cr[0], 128);
    EXPECT_EQ(cb[1], 128);
    EXPECT_EQ(cr[kPixels / 4 - 1], 128);
    std::vector<std::uint8_t> bgr(kPixels * 3);
    // Works from the RGB32 bytes, not from the planes above, and drops the fourth byte of each
    // pixel: it is 255 in the black pixels too and must not turn up in the result.
    Rgb32ToBgr24(rgb32, kWidth, kHeight, bgr);
    EXPECT_EQ(First(bgr, 9), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 255, 255, 255}));
}

// The whole file of one frame written at `mode`, in a file of the running test's own: ctest
// runs the cases side by side.
std::string WrittenVideo(const HostMode& mode, const std::vector<std::uint8_t>& picture) {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("kest-host-y4m-" + name + ".y4m")).string();
    {
        // Lives in a scope of its own, so the file is closed before it is read and removed;
        // Windows may refuse to remove a file that is still open.
        OutputFile file;
        HostFailure failure;
        EXPECT_TRUE(file.Open(path, failure)) << failure.message;
        Y4mWriter writer(file, mode);
        EXPECT_TRUE(writer.WriteHeader(failure)) << failure.message;
        EXPECT_TRUE(writer.WriteFrame(picture, failure)) << failure.message;
        // Closed by hand and not left to the destructor, so that a failure at this point is
        // reported.
        EXPECT_TRUE(file.Close(failure)) << failure.message;
    }
    const std::string video = testing::ReadWholeFile(path);
    std::filesystem::remove(path);
    return video;
}

TEST(Y4mWriterTest, Nv12FrameIsMarkerLumaThenCbThenCrPlane) {
    const HostMode mode{kWidth, kHeight, 30, PictureFormat::Nv12};
    const std::size_t chroma = kPixels / 4;
    std::vector<std::uint8_t> nv12(kPixels + 2 * chroma);
    // With 128 pixels the values are simply 0 to 127, all different, so a shifted or swapped row
    // cannot go unnoticed.
    for (std::size_t i = 0; i < kPixels; ++i)
        nv12[i] = static_cast<std::uint8_t>(i % 251);
    for (std::size_t i = 0; i < chroma; ++i) {
        // Cb stays within 0..6 and Cr within 200..204, so exchanged planes cannot pass. Neither
        // cycle fits the 8 chroma samples of a row, so rows differ as well.
        nv12[kPixels + 2 * i] = static_cast<std::uint8_t>(i % 7);
        nv12[kPixels + 2 * i + 1] = static_cast<std::uint8_t>(200 + i % 5);
    }
    const std::string video = WrittenVideo(mode, nv12);
    const std::string header = Y4mHeader(mode);
    EXPECT_EQ(header, "YUV4MPEG2 W16 H8 F30:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n");
    ASSERT_EQ(video.size(), Y4mFileBytes(1, mode));
    // The same size reckoned by hand, so that a mistake shared by the writer and Y4mFileBytes
    // would still be found.
    ASSERT_EQ(video.size(), header.size() + 6 + kPixels + 2 * chroma);
    EXPECT_EQ(video.compare(0, header.size() + 6, header + "FRAME\n"), 0);
    // Read as unsigned bytes, because a plain char may be signed and 200 would then compare as
    // -56.
    const auto* planes = reinterpret_cast<const std::uint8_t*>(video.data() + header.size() + 6);
    EXPECT_EQ(std::memcmp(planes, nv12.data(), kPixels), 0);
    for (std::size_t i = 0; i < chroma; ++i) {
        // Pair i of the interleaved plane is split: its Cb goes to place i of the first chroma
        // plane, its Cr to place i of the second.
        ASSERT_EQ(planes[kPixels + i], i % 7) << i;
        ASSERT_EQ(planes[kPixels + chroma + i], 200 + i % 5) << i;
    }
}

// 4:2:2: a Cb and a Cr for each pair of every row.
TEST(Y4mWriterTest, Yuy2FrameIsMarkerLumaThenFullHeightChromaPlanes) {
    const HostMode mode{kWidth, kHeight, 60, PictureFormat::Yuy2};
    std::vector<std::uint8_t> yuy2(kPixels * 2);
    for (std::size_t pair = 0; pair < kPixels / 2; ++pair) {
        // Gives each pixel its own index as luma: pair 5 holds pixels 10 and 11. The luma plane
        // must therefore read 0 to 127 in order.
        yuy2[4 * pair] = static_cast<std::uint8_t>(2 * pair);
        yuy2[4 * pair + 1] = static_cast<std::uint8_t>(pair % 9);
        yuy2[4 * pair + 2] = static_cast<std::uint8_t>(2 * pair + 1);
        yuy2[4 * pair + 3] = static_cast<std::uint8_t>(100 + pair % 11);
    }
    const std::string video = WrittenVideo(mode, yuy2);
    const std::string header = Y4mHeader(mode);
    EXPECT_EQ(header, "YUV4MPEG2 W16 H8 F60:1 Ip A1:1 C422 XCOLORRANGE=LIMITED\n");
    ASSERT_EQ(video.size(), Y4mFileBytes(1, mode));
    // 128 bytes of luma and 64 each of Cb and Cr; 4:2:0 would have 32 each.
    ASSERT_EQ(video.size(), header.size() + 6 + kPixels * 2);
    const auto* planes = reinterpret_cast<const std::uint8_t*>(video.data() + header.size() + 6);
    for (std::size_t pixel = 0; pixel < kPixels; ++pixel)
        ASSERT_EQ(planes[pixel], static_cast<std::uint8_t>(pixel)) << pixel;
    for (std::size_t pair = 0; pair < kPixels / 2; ++pair) {
        ASSERT_EQ(planes[kPixels + pair], pair % 9) << pair;
        ASSERT_EQ(planes[kPixels + kPixels / 2 + pair], 100 + pair % 11) << pair;
    }
}

// RGB32 is written as 4:2:0, its chroma from each 2x2 block.
TEST(Y4mWriterTest, Rgb32FrameIsConvertedToFourTwoZeroPlanes) {
    const HostMode mode{kWidth, kHeight, 30, PictureFormat::Rgb32};
    const std::vector<std::uint8_t> white(kPixels * 4, 255);
    const std::string video = WrittenVideo(mode, white);
    const std::string header = Y4mHeader(mode);
    // The 512 bytes of RGB32 shrink to 192 bytes of planes in the file.
    ASSERT_EQ(video.size(), header.size() + 6 + kPixels * 3 / 2);
    const std::string planes = video.substr(header.size() + 6);
    EXPECT_EQ(planes.substr(0, kPixels), std::string(kPixels, static_cast<char>(235)));
    // Both chroma planes in one comparison, 32 bytes each, all without colour.
    EXPECT_EQ(planes.substr(kPixels), std::string(kPixels / 2, static_cast<char>(128)));
}

TEST(RunSummaryTest, NamesEveryCountAndTheLibrarysUnloadAnswer) {
    // With three values, p50 is rank 2 (1.5 rounded up), so 2 ms, and p99 is rank 3, so 4.5 ms.
    RequestStatistics requests(3);
    requests.Record(1'000'000, false);
    requests.Record(2'000'000, true);
    requests.Record(4'500'000, false);
    EventTally events;
    // Counted with the sample first, while the text below names MENewStream first: the order of
    // the summary does not follow the order of arrival.
    events.Count(MEMediaSample);
    events.Count(MENewStream);
    RunSummary summary;
    summary.mode = {640, 360, 30, PictureFormat::Rgb32};
    summary.frames = {3, 1, 1, 1};
    // The summary holds pointers to the statistics and the events, so both must live until it has
    // been formatted.
    summary.requests = &requests;
    summary.events = &events;
    summary.channelWatched = true;
    summary.canUnloadNow = S_OK;
    EXPECT_EQ(FormatSummary(summary),
              "mode: 640x360@30:RGB32\n"
              "format: RGB32\n"
              "samples: 3\n"
              "new frames: 1\n"
              "placeholder frames: 1\n"
              "repeated frames: 1\n"
              "request time p50: 2.000 ms\n"
              "request time p99: 4.500 ms\n"
              "request time max: 4.500 ms\n"
              "late requests: 1\n"
              "events: MENewStream 1, MEMediaSample 1\n"
              "channel watched: yes\n"
              "DllCanUnloadNow: S_OK\n");
    // A failure code is printed as eight hex digits.
    summary.canUnloadNow = E_UNEXPECTED;
    EXPECT_NE(FormatSummary(summary).find("DllCanUnloadNow: 0x8000FFFF\n"), std::string::npos);
}

}  // namespace
}  // namespace velmora::kest::camera::host
