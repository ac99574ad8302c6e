// The parts of kest-host that decide something: the command line, the sorting of pictures,
// the request statistics and pacing, and the pictures' conversions for the files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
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

struct AcceptedCase {
    std::vector<std::string> arguments;
    std::uint32_t sampleCount;
    PictureFormat format;
    std::vector<std::uint32_t> snapshotSamples;
};

TEST(HostOptionsTest, AcceptedCommandLines) {
    const AcceptedCase cases[] = {
        {{}, 60, PictureFormat::Nv12, {}},
        {{"--seconds", "0.25"}, 15, PictureFormat::Nv12, {}},
        {{"--seconds", "2", "--format", "rgb32"}, 120, PictureFormat::Rgb32, {}},
        {{"--seconds", "0.001"}, 1, PictureFormat::Nv12, {}},
        {{"--snapshot", "0.5=a.png", "--snapshot", "0=b.png"}, 60, PictureFormat::Nv12, {30, 0}},
    };
    for (const AcceptedCase& accepted : cases) {
        HostOptions options;
        std::string error;
        ASSERT_TRUE(ParseHostOptions(accepted.arguments, options, error)) << error;
        EXPECT_EQ(options.sampleCount, accepted.sampleCount);
        EXPECT_EQ(options.format, accepted.format);
        std::vector<std::uint32_t> samples;
        for (const SnapshotRequest& snapshot : options.snapshots)
            samples.push_back(snapshot.sampleIndex);
        EXPECT_EQ(samples, accepted.snapshotSamples);
        EXPECT_TRUE(IsEqualGUID(options.clsid, CameraSourceClsid));
        EXPECT_TRUE(options.libraryPath.empty());
    }
}

TEST(HostOptionsTest, RefusedCommandLinesNameWhatIsWrong) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--seconds"}, "--seconds needs a value"},
        {{"--seconds", "0"}, "--seconds needs a time above 0 and up to 3600 seconds, not '0'"},
        {{"--seconds", "-1"}, "--seconds needs a time above 0 and up to 3600 seconds, not '-1'"},
        {{"--seconds", "1x"}, "--seconds needs a time above 0 and up to 3600 seconds, not '1x'"},
        {{"--seconds", "3601"},
         "--seconds needs a time above 0 and up to 3600 seconds, not '3601'"},
        {{"--format", "yuy2"}, "--format needs nv12 or rgb32, not 'yuy2'"},
        {{"--snapshot", "a.png"},
         "--snapshot needs TIME=FILE with a time of 0 seconds or more, not 'a.png'"},
        {{"--snapshot", "1="},
         "--snapshot needs TIME=FILE with a time of 0 seconds or more, not '1='"},
        {{"--snapshot", "-1=a.png"},
         "--snapshot needs TIME=FILE with a time of 0 seconds or more, not '-1=a.png'"},
        {{"--snapshot", "1=a.png"}, "--snapshot at 1.000000 s is beyond the run of 1.000000 s"},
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
        EXPECT_EQ(error, message);
    }
}

TEST(HostOptionsTest, NoVideoLeavesTheY4mOut) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--y4m", "run.y4m", "--no-video"},
          std::vector<std::string>{"--no-video", "--y4m", "run.y4m"}}) {
        HostOptions options;
        std::string error;
        ASSERT_TRUE(ParseHostOptions(arguments, options, error)) << error;
        EXPECT_EQ(options.y4mPath, "");
    }
}

TEST(HostOptionsTest, TheHelpExplainsEveryOption) {
    const std::string help = HostUsage();
    for (const char* option :
         {"--library", "--camera", "--clsid", "--seconds", "--format", "--y4m", "--no-video",
          "--snapshot", "--summary", "--no-progress", "--version", "--help"})
        EXPECT_NE(help.find("  " + std::string(option) + " "), std::string::npos) << option;
}

TEST(HostY4mTest, FileBytesAreTheHeaderAndEveryFrame) {
    EXPECT_EQ(Y4mFileBytes(0), sizeof kY4mHeader - 1);
    EXPECT_EQ(Y4mFileBytes(300), sizeof kY4mHeader - 1 + 300ull * (6 + 1920 * 1080 * 3 / 2));
    // Five seconds stay below the warning, six go above it.
    EXPECT_LE(Y4mFileBytes(5 * kSamplesPerSecond), kLargeVideoBytes);
    EXPECT_GT(Y4mFileBytes(6 * kSamplesPerSecond), kLargeVideoBytes);
}

// --camera asks for that camera's class and watches that camera's channel.
TEST(HostOptionsTest, CameraNumbersChooseTheClassAndTheWatchedChannel) {
    for (std::uint32_t number = 1; number <= kCameraCount; ++number) {
        HostOptions options;
        std::string error;
        ASSERT_TRUE(ParseHostOptions({"--camera", std::to_string(number)}, options, error))
            << error;
        EXPECT_TRUE(IsEqualGUID(options.clsid, kCameraClsids[number - 1])) << number;
        EXPECT_EQ(std::basic_string<WCHAR>(CameraOfClass(options.clsid).channelName),
                  std::basic_string<WCHAR>(CameraChannelName(number)))
            << number;
    }
    const CLSID foreign = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    EXPECT_EQ(CameraOfClass(foreign).number, 1u) << "a foreign class watches camera 1's channel";
}

TEST(HostOptionsTest, ClsidTextWithAndWithoutBraces) {
    CLSID parsed{};
    ASSERT_TRUE(ParseClsid("{5977AE4F-1C65-48A0-B45F-8D50B8E2A014}", parsed));
    EXPECT_TRUE(IsEqualGUID(parsed, CameraSourceClsid));
    ASSERT_TRUE(ParseClsid("5977ae4f-1c65-48a0-b45f-8d50b8e2a014", parsed));
    EXPECT_TRUE(IsEqualGUID(parsed, CameraSourceClsid));
    for (const char* bad :
         {"", "{}", "5977AE4F-1C65-48A0-B45F-8D50B8E2A0140", "5977AE4F_1C65-48A0-B45F-8D50B8E2A014",
          "5977AE4G-1C65-48A0-B45F-8D50B8E2A014"})
        EXPECT_FALSE(ParseClsid(bad, parsed)) << bad;
}

struct Step {
    std::uint8_t picture;  // every byte of the picture
    bool channelMoved;
    FrameKind expected;
};

void RunSteps(const std::vector<Step>& steps) {
    FrameClassifier classifier(64);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::vector<std::uint8_t> picture(64, steps[i].picture);
        EXPECT_EQ(classifier.Classify(picture, steps[i].channelMoved), steps[i].expected)
            << "step " << i;
    }
}

TEST(FrameClassifierTest, WithoutAProducerTheFirstPictureIsThePlaceholder) {
    RunSteps({{7, false, FrameKind::Placeholder},
              {7, false, FrameKind::Placeholder},
              {1, true, FrameKind::New},
              {1, true, FrameKind::Repeated},
              {7, false, FrameKind::Placeholder}});
}

TEST(FrameClassifierTest, WithAProducerThePlaceholderIsTheChangeWithoutANewFrame) {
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
    RequestStatistics statistics(100);
    EXPECT_EQ(statistics.PercentileNanoseconds(50), 0u);
    // Recorded out of order: the percentiles sort.
    for (std::uint64_t value = 100; value >= 1; --value)
        statistics.Record(value, value % 10 == 0);
    EXPECT_EQ(statistics.Count(), 100u);
    EXPECT_EQ(statistics.PercentileNanoseconds(50), 50u);
    EXPECT_EQ(statistics.PercentileNanoseconds(99), 99u);
    EXPECT_EQ(statistics.PercentileNanoseconds(0), 1u);
    EXPECT_EQ(statistics.MaxNanoseconds(), 100u);
    EXPECT_EQ(statistics.LateCount(), 10u);
}

TEST(RequestPacerTest, DeadlinesAreReckonedFromTheStartAndLatenessIsOnePeriod) {
    const RequestPacer::Clock::time_point start{};
    const RequestPacer pacer(start);
    EXPECT_EQ(pacer.Deadline(60) - start, std::chrono::seconds(1));
    EXPECT_EQ(pacer.Deadline(3600 * 60) - start, std::chrono::hours(1));
    EXPECT_EQ(pacer.Deadline(1) - start, std::chrono::nanoseconds(16666666));
    const auto deadline = pacer.Deadline(5);
    EXPECT_FALSE(RequestPacer::IsLate(deadline, deadline + RequestPacer::kPeriod));
    EXPECT_TRUE(RequestPacer::IsLate(
        deadline, deadline + RequestPacer::kPeriod + std::chrono::nanoseconds(1)));
}

TEST(PictureConversionTest, Nv12BlackWhiteAndGreyToBgr) {
    std::vector<std::uint8_t> nv12(kNv12Bytes, 128);
    std::vector<std::uint8_t> bgr(kBgr24Bytes);
    nv12[0] = 16;
    nv12[1] = 235;
    nv12[2] = 126;
    Nv12ToBgr24(nv12, bgr);
    EXPECT_EQ((std::vector<std::uint8_t>(bgr.begin(), bgr.begin() + 9)),
              (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 128, 128, 128}));
}

TEST(PictureConversionTest, Nv12ChromaOfPurePrimaries) {
    // BT.709 limited-range red: Y 63, Cb 102, Cr 240.
    std::vector<std::uint8_t> nv12(kNv12Bytes, 0);
    nv12[0] = 63;
    nv12[kLumaBytes] = 102;
    nv12[kLumaBytes + 1] = 240;
    std::vector<std::uint8_t> bgr(kBgr24Bytes);
    Nv12ToBgr24(nv12, bgr);
    EXPECT_LE(bgr[0], 2);
    EXPECT_LE(bgr[1], 2);
    EXPECT_GE(bgr[2], 253);
}

TEST(PictureConversionTest, Rgb32ToPlanesAndBack) {
    std::vector<std::uint8_t> rgb32(kRgb32Bytes, 255);
    // The first 2x2 block black, the rest white.
    for (std::size_t offset : {std::size_t{0}, std::size_t{4}, std::size_t{kPictureWidth * 4},
                               std::size_t{kPictureWidth * 4 + 4}})
        std::memset(&rgb32[offset], 0, 3);
    std::vector<std::uint8_t> luma(kLumaBytes), cb(kChromaPlaneBytes), cr(kChromaPlaneBytes);
    Rgb32ToPlanes(rgb32, luma, cb, cr);
    EXPECT_EQ(luma[0], 16);
    EXPECT_EQ(luma[2], 235);
    EXPECT_EQ(cb[0], 128);
    EXPECT_EQ(cr[0], 128);
    EXPECT_EQ(cb[1], 128);
    EXPECT_EQ(cr[kChromaPlaneBytes - 1], 128);
    std::vector<std::uint8_t> bgr(kBgr24Bytes);
    Rgb32ToBgr24(rgb32, bgr);
    EXPECT_EQ((std::vector<std::uint8_t>(bgr.begin(), bgr.begin() + 9)),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 255, 255, 255}));
}

TEST(Y4mWriterTest, Nv12FrameIsMarkerLumaThenCbThenCrPlane) {
    const std::string path =
        (std::filesystem::temp_directory_path() / "kest-host-y4m-writer-test.y4m").string();
    std::vector<std::uint8_t> nv12(kNv12Bytes);
    for (std::size_t i = 0; i < kLumaBytes; ++i)
        nv12[i] = static_cast<std::uint8_t>(i % 251);
    for (std::size_t i = 0; i < kChromaPlaneBytes; ++i) {
        nv12[kLumaBytes + 2 * i] = static_cast<std::uint8_t>(i % 7);
        nv12[kLumaBytes + 2 * i + 1] = static_cast<std::uint8_t>(200 + i % 5);
    }
    {
        OutputFile file;
        HostFailure failure;
        ASSERT_TRUE(file.Open(path, failure)) << failure.message;
        Y4mWriter writer(file, PictureFormat::Nv12);
        ASSERT_TRUE(writer.WriteHeader(failure)) << failure.message;
        ASSERT_TRUE(writer.WriteFrame(nv12, failure)) << failure.message;
        ASSERT_TRUE(file.Close(failure)) << failure.message;
    }
    const std::string video = testing::ReadWholeFile(path);
    std::filesystem::remove(path);
    const std::string header = kY4mHeader;
    ASSERT_EQ(video.size(), header.size() + 6 + kLumaBytes + 2 * kChromaPlaneBytes);
    EXPECT_EQ(video.compare(0, header.size() + 6, header + "FRAME\n"), 0);
    const auto* planes = reinterpret_cast<const std::uint8_t*>(video.data() + header.size() + 6);
    EXPECT_EQ(std::memcmp(planes, nv12.data(), kLumaBytes), 0);
    for (std::size_t i = 0; i < kChromaPlaneBytes; ++i) {
        ASSERT_EQ(planes[kLumaBytes + i], i % 7) << i;
        ASSERT_EQ(planes[kLumaBytes + kChromaPlaneBytes + i], 200 + i % 5) << i;
    }
}

TEST(RunSummaryTest, NamesEveryCountAndTheLibrarysUnloadAnswer) {
    RequestStatistics requests(3);
    requests.Record(1'000'000, false);
    requests.Record(2'000'000, true);
    requests.Record(4'500'000, false);
    EventTally events;
    events.Count(MEMediaSample);
    events.Count(MENewStream);
    RunSummary summary;
    summary.format = PictureFormat::Rgb32;
    summary.frames = {3, 1, 1, 1};
    summary.requests = &requests;
    summary.events = &events;
    summary.channelWatched = true;
    summary.canUnloadNow = S_OK;
    EXPECT_EQ(FormatSummary(summary),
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
    summary.canUnloadNow = E_UNEXPECTED;
    EXPECT_NE(FormatSummary(summary).find("DllCanUnloadNow: 0x8000FFFF\n"), std::string::npos);
}

}  // namespace
}  // namespace velmora::kest::camera::host
