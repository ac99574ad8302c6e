// kest-host as a user runs it: against the built camera library with kest-feed publishing,
// and with every mistake a user can make, each giving one line and its own exit code.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "channel/camera_channel_name.h"
#include "channel/frame_channel_layout.h"
#include "channel/mapped_view.h"
#include "channel/mapping_handle.h"
#include "platform/api.h"
#include "tests/kest_host/host_run_fixture.h"
#include "tests/kest_host/tool_process.h"
#include "tools/camera_host/exit_codes.h"
#include "tools/kest_host/channel_watch.h"
#include "tools/kest_host/host_mode.h"
#include "tools/kest_host/host_options.h"
#include "tools/kest_host/y4m_writer.h"

namespace velmora::kest::camera {
namespace {

using host::HostFailure;
using testing::ChildOutput;
using testing::ChildProcess;
using testing::ChildResult;
using testing::ReadWholeFile;
using testing::RunTool;

// Runs the built kest-host as a child process and judges it from outside, by its exit code, its
// output and the files it leaves in the test's folder. Where live pictures are needed, StartFeed
// brings up kest-feed first and returns once a frame is in the channel; then the host runs to its
// end. The summary is read back through SummaryValue, which gives UINT64_MAX for a missing name,
// and the video through ExpectVideo. HostMistakeTest runs a table of bad arguments, some with a
// ForeignSection planted under the channel's name. Feed, host and planted section meet through
// that name, so a leftover of one test would show in the next.
std::uint64_t SummaryValue(const std::string& summary, const std::string& name) {
    const std::string key = "\n" + name + ": ";
    const std::size_t at = ("\n" + summary).find(key);
    if (at == std::string::npos)
        return UINT64_MAX;
    return std::stoull(summary.substr(at + key.size() - 1));
}

// Adds the two child processes to the fixture's folder; the table of mistakes builds on it as
// well.
class HostRunTest : public testing::HostRunFixture {
  protected:
    // Puts the library under test and --no-progress in front of the test's own arguments. Tests
    // that need another library, or none, call RunTool directly.
    ChildResult RunHost(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--library", KEST_CAMERA_LIBRARY, "--no-progress"});
        return RunTool(KEST_HOST_PROGRAM, arguments);
    }

    // Starts kest-feed and waits until its first frame is in camera `camera`'s channel.
    void StartFeed(ChildProcess& feed, std::vector<std::string> arguments,
                   std::uint32_t camera = 1) {
        // A failed ASSERT leaves this helper and not the test, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(feed.Start(KEST_FEED_PROGRAM, arguments, ChildOutput::Merged));
        host::ChannelWatch watch(CameraChannelName(camera));
        HostFailure failure;
        // A generous limit for slow machines. A feed that has exited ends the wait at once, so a
        // broken start does not cost the full 30 seconds.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < giveUp && !feed.HasExited()) {
            // Opening fails as long as the feed has not created the channel, so it is tried again
            // each round; once it is open, the watch is kept.
            if (watch.IsWatching() || watch.Open(failure)) {
                // Sequence 0 means that the channel exists but holds no frame yet. Returning then
                // could let the host begin with placeholders.
                if (watch.LatestSequence() != 0)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Reached when the time is up or the feed has ended; its merged output tells which.
        FAIL() << "kest-feed published nothing: " << feed.Output();
    }
};

// The video of `frames` samples of `mode`, whole and framed; its planes, frame after frame.
std::string ExpectVideo(const std::string& path, std::uint32_t frames,
                        const host::HostMode& mode = {}) {
    // Returns an empty string on a broken file. A function with a result cannot use ASSERT, so
    // each check that later steps rely on is an EXPECT followed by an early return.
    const std::string video = ReadWholeFile(path);
    // The header is one line of text, so the first newline ends it, whatever the bytes of the
    // pictures hold.
    const std::size_t headerEnd = video.find('\n');
    EXPECT_NE(headerEnd, std::string::npos);
    if (headerEnd == std::string::npos)
        return {};
    EXPECT_EQ(video.substr(0, headerEnd + 1), host::Y4mHeader(mode));
    const std::size_t pixels = std::size_t{mode.width} * mode.height;
    // YUY2 is stored as 4:2:2 and takes 460800 bytes at 640x360; NV12 and RGB32 are both stored as
    // 4:2:0 and take 345600.
    const std::size_t planes =
        mode.format == host::PictureFormat::Yuy2 ? 2 * pixels : pixels + pixels / 2;
    // The 6 bytes are the "FRAME\n" marker in front of each picture.
    const std::size_t frameRecord = 6 + planes;
    EXPECT_EQ(video.size(), headerEnd + 1 + frames * frameRecord);
    // Past this point the offsets are known to lie inside the file; on a shorter one, compare and
    // substr could throw.
    if (video.size() != headerEnd + 1 + frames * frameRecord)
        return {};
    std::string allPlanes;
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        const std::size_t at = headerEnd + 1 + frame * frameRecord;
        EXPECT_EQ(video.compare(at, 6, "FRAME\n"), 0) << "frame " << frame;
        // The markers are left out, so frame n starts at n * planes in the result.
        allPlanes += video.substr(at + 6, planes);
    }
    return allPlanes;
}

void ExpectConsistentCounts(const std::string& summary, std::uint64_t samples) {
    EXPECT_EQ(SummaryValue(summary, "samples"), samples) << summary;
    // A sample is of exactly one kind, so the three counts must add up to the samples: none lost,
    // none counted twice.
    EXPECT_EQ(SummaryValue(summary, "new frames") + SummaryValue(summary, "placeholder frames") +
                  SummaryValue(summary, "repeated frames"),
              samples)
        << summary;
    EXPECT_NE(summary.find("MEMediaSample " + std::to_string(samples)), std::string::npos)
        << summary;
    // One start and one orderly stop. A second stream, or a stop event that never came, would
    // change this stretch of the line.
    EXPECT_NE(summary.find("MENewStream 1, MESourceStopped 1, MEStreamStopped 1"),
              std::string::npos)
        << summary;
    // In COM, S_OK here means that the library has no object or lock left, so a reference leaked
    // by the host would show up as another answer.
    EXPECT_NE(summary.find("DllCanUnloadNow: S_OK"), std::string::npos) << summary;
}

TEST_F(HostRunTest, OneSecondWithTheFeedRunningGivesNewFramesAndTheWholeVideo) {
    ChildProcess feed;
    // Given no --seconds, so the feed is not told to end before the host's run does.
    ASSERT_NO_FATAL_FAILURE(StartFeed(feed, {"--fps", "60"}));
    ChildResult result = RunHost({"--seconds", "1", "--y4m", File("run.y4m"), "--summary",
                                  File("summary.txt"), "--snapshot", "0.5=" + File("half.png")});
    ASSERT_EQ(result.exitCode, host::kExitSuccess) << result.output;
    const std::string summary = ReadWholeFile(File("summary.txt"));
    // One second at the default 60 fps.
    ExpectConsistentCounts(summary, 60);
    EXPECT_GT(SummaryValue(summary, "new frames"), 0u) << summary;
    // The summary goes to the output as well as to the file, with the same text.
    EXPECT_NE(result.output.find(summary), std::string::npos) << result.output;
    ExpectVideo(File("run.y4m"), 60);

    const std::string png = ReadWholeFile(File("half.png"));
    // 24 bytes reach to the end of the height field, so the two comparisons below stay inside the
    // file.
    ASSERT_GE(png.size(), 24u);
    // The eight signature bytes that begin a PNG file.
    EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    // IHDR: big-endian width and height right after the chunk's length and type.
    EXPECT_EQ(png.compare(16, 8, std::string("\x00\x00\x07\x80\x00\x00\x04\x38", 8)), 0);
}

TEST_F(HostRunTest, PlaceholderFramesFollowTheFeedsEnd) {
    ChildProcess feed;
    // The feed is limited to one second, so it ends by itself in the middle of the host's run.
    ASSERT_NO_FATAL_FAILURE(StartFeed(feed, {"--fps", "60", "--seconds", "1"}));
    // The feed publishes a second's frames, which takes it nearer two under a sanitizer (its
    // drawing is slower than the frame rate there) and longer still on a loaded machine, and
    // the run, paced by absolute deadlines, lasts at least five: the camera's 250 ms before
    // the placeholder fit in well after it.
    ChildResult result = RunHost({"--seconds", "5", "--summary", File("summary.txt")});
    ASSERT_EQ(result.exitCode, host::kExitSuccess) << result.output;
    // Waited for after the run: the feed has to finish by itself and with success, or the
    // placeholders could come from a crash.
    EXPECT_EQ(feed.Wait(), 0) << feed.Output();
    const std::string summary = ReadWholeFile(File("summary.txt"));
    ExpectConsistentCounts(summary, 300);
    // Both kinds are required: the first shows that the feed was seen at all, the second that the
    // host's pictures changed after its end.
    EXPECT_GT(SummaryValue(summary, "new frames"), 0u) << summary;
    EXPECT_GT(SummaryValue(summary, "placeholder frames"), 0u) << summary;
}

// Camera 2's host shows camera 2's feed, while camera 1's shows only its placeholder.
TEST_F(HostRunTest, ACameraShowsTheFeedOfItsOwnNumberOnly) {
    ChildProcess feed;
    // The 2 is given twice: as an argument it tells the feed where to publish, as a parameter it
    // tells StartFeed which channel to watch.
    ASSERT_NO_FATAL_FAILURE(StartFeed(feed, {"--camera", "2", "--fps", "60"}, 2));
    ChildResult second = RunHost(
        {"--camera", "2", "--seconds", "0.5", "--no-video", "--summary", File("second.txt")});
    ASSERT_EQ(second.exitCode, host::kExitSuccess) << second.output;
    // Runs while the feed was started for camera 2 alone, so a mix-up of channels would bring new
    // frames here.
    ChildResult first = RunHost(
        {"--camera", "1", "--seconds", "0.25", "--no-video", "--summary", File("first.txt")});
    ASSERT_EQ(first.exitCode, host::kExitSuccess) << first.output;
    const std::string secondSummary = ReadWholeFile(File("second.txt"));
    // Half a second at 60 fps is 30 samples, and the quarter second of the other run is 15.
    ExpectConsistentCounts(secondSummary, 30);
    EXPECT_GT(SummaryValue(secondSummary, "new frames"), 0u) << secondSummary;
    const std::string firstSummary = ReadWholeFile(File("first.txt"));
    ExpectConsistentCounts(firstSummary, 15);
    // All 15 samples, not just some: a single picture from the other camera would lower the count.
    EXPECT_EQ(SummaryValue(firstSummary, "placeholder frames"), 15u) << firstSummary;
}

TEST_F(HostRunTest, WithoutAProducerEverySampleIsThePlaceholder) {
    // No feed is started, and RGB32 makes the video pass through the host's own conversion.
    ChildResult result = RunHost({"--seconds", "0.25", "--format", "rgb32", "--summary",
                                  File("summary.txt"), "--y4m", File("run.y4m")});
    ASSERT_EQ(result.exitCode, host::kExitSuccess) << result.output;
    const std::string summary = ReadWholeFile(File("summary.txt"));
    ExpectConsistentCounts(summary, 15);
    EXPECT_EQ(SummaryValue(summary, "placeholder frames"), 15u) << summary;
    EXPECT_NE(summary.find("format: RGB32"), std::string::npos) << summary;
    // Checked against the default mode although the run was RGB32: both are written as 4:2:0 at
    // the same size and rate, so header and frame size agree.
    ExpectVideo(File("run.y4m"), 15);
}

// Each subtype at a scaled size and 30 fps: the camera's own type of that mode is current,
// the samples are requested at its rate, and the video is of that mode. The three show the
// same placeholder: NV12's and YUY2's luma are the camera's one conversion, RGB32's is the
// host's own.
TEST_F(HostRunTest, EachSubtypeAtAScaledSizeWritesAVideoOfItsMode) {
    // The mode as typed, and the subtype it has to be understood as.
    struct Case {
        const char* mode;
        host::PictureFormat format;
    };
    // The subtypes are spelt in different cases on purpose; the summary must still show the usual
    // capitals.
    const Case cases[] = {{"640x360@30:nv12", host::PictureFormat::Nv12},
                          {"640x360@30:YUY2", host::PictureFormat::Yuy2},
                          {"640x360@30:Rgb32", host::PictureFormat::Rgb32}};
    std::vector<std::string> lumaPlanes;
    for (const Case& c : cases) {
        // Names the mode in a failure message, as the three rounds share the same lines.
        SCOPED_TRACE(c.mode);
        const host::HostMode mode{640, 360, 30, c.format};
        // 0.2 s at 30 fps is 6 samples; at the default 60 fps it would be 12. Each round writes to
        // the same two file names, so the size check in ExpectVideo would also notice remains of
        // an earlier video.
        ChildResult result = RunHost({"--mode", c.mode, "--seconds", "0.2", "--summary",
                                      File("summary.txt"), "--y4m", File("run.y4m")});
        ASSERT_EQ(result.exitCode, host::kExitSuccess) << result.output;
        const std::string summary = ReadWholeFile(File("summary.txt"));
        ExpectConsistentCounts(summary, 6);
        EXPECT_NE(summary.find("mode: " + host::ModeText(mode) + "\n"), std::string::npos)
            << summary;
        const std::string planes = ExpectVideo(File("run.y4m"), 6, mode);
        // An empty result means that the video was already found broken; going on would compare
        // luma planes that are not there.
        ASSERT_FALSE(planes.empty());
        // The luma of the first frame is enough: 640 * 360 = 230400 bytes at the start of the
        // planes.
        lumaPlanes.push_back(planes.substr(0, 640 * 360));
    }
    // Compared inside EXPECT_TRUE, so that a failure prints one sentence and not two planes of
    // 230400 bytes.
    EXPECT_TRUE(lumaPlanes[0] == lumaPlanes[1]) << "NV12's and YUY2's luma differ";
    std::size_t pixelsApart = 0;
    // Two separate conversions round differently, so a difference of up to 2 is accepted. The
    // casts matter where char is signed: 127 and 128 would otherwise seem 255 apart.
    for (std::size_t i = 0; i < lumaPlanes[0].size(); ++i)
        pixelsApart += std::abs(static_cast<unsigned char>(lumaPlanes[0][i]) -
                                static_cast<unsigned char>(lumaPlanes[2][i])) > 2;
    EXPECT_EQ(pixelsApart, 0u) << "RGB32's luma is not NV12's";
}

TEST_F(HostRunTest, ListModesPrintsTheCamerasFifteenModesAndRunsNothing) {
    const ChildResult result = RunHost({"--list-modes", "--y4m", File("never.y4m")});
    ASSERT_EQ(result.exitCode, host::kExitSuccess) << result.output;
    // Five pairs of size and rate, each in three subtypes. The whole text is compared, so the
    // order of the list counts too.
    EXPECT_EQ(result.output,
              "1920x1080@60:NV12\n1920x1080@60:RGB32\n1920x1080@60:YUY2\n"
              "1920x1080@30:NV12\n1920x1080@30:RGB32\n1920x1080@30:YUY2\n"
              "1280x720@60:NV12\n1280x720@60:RGB32\n1280x720@60:YUY2\n"
              "1280x720@30:NV12\n1280x720@30:RGB32\n1280x720@30:YUY2\n"
              "640x360@30:NV12\n640x360@30:RGB32\n640x360@30:YUY2\n");
    // A video path was given, but listing must end before any output file is created.
    EXPECT_FALSE(std::filesystem::exists(File("never.y4m")));
    // Every listed mode is one --mode takes.
    std::size_t start = 0;
    // Walks line by line and relies on each line ending in a newline; the comparison above has
    // already established that.
    for (std::size_t end; (end = result.output.find('\n', start)) != std::string::npos;
         start = end + 1) {
        host::HostMode mode;
        EXPECT_TRUE(host::ParseModeText(result.output.substr(start, end - start), mode));
    }
}

TEST_F(HostRunTest, VersionIsTheProjectsAndLoadsNoLibrary) {
    // Points --library at a file that is no camera, so loading it would end the run with
    // kExitLibrary and not with success.
    const ChildResult result =
        RunTool(KEST_HOST_PROGRAM, {"--version", "--library", KEST_NOT_A_CAMERA});
    EXPECT_EQ(result.exitCode, host::kExitSuccess);
    EXPECT_EQ(result.output, "kest-host " KEST_PROJECT_VERSION "\n");
}

TEST_F(HostRunTest, HelpIsTheWholeHelpOnStandardOutput) {
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        // Help comes after another valid option, so it must win over a run that is already
        // described.
        const ChildResult result = RunTool(KEST_HOST_PROGRAM, {"--seconds", "2", help});
        EXPECT_EQ(result.exitCode, host::kExitSuccess);
        // The whole output is compared, so nothing may be printed before or after the help.
        EXPECT_EQ(result.output, host::HostUsage());
    }
}

// The library that cannot serve ends the run before a frame is written, after the warning.
TEST_F(HostRunTest, AVideoAboveAGigabyteIsAnnouncedWithItsSize) {
    const std::string video = File("run.y4m");
    // 6 s at 60 fps is 360 frames of 3110406 bytes, about 1.12 billion, which is shown as 1.1 GB.
    // The unusable library keeps that video from really being written.
    ChildResult result = RunTool(KEST_HOST_PROGRAM, {"--no-progress", "--seconds", "6", "--y4m",
                                                     video, "--library", KEST_NOT_A_CAMERA});
    EXPECT_EQ(result.exitCode, host::kExitLibrary) << result.output;
    // rfind with position 0 tests for a prefix. The expected text ends with the next message's
    // "kest-host: ", so the warning has to come first and the library's error after it.
    EXPECT_EQ(result.output.rfind("kest-host: warning: the video \"" + video +
                                      "\" of 360 frames will take 1.1 GB; --no-video leaves it "
                                      "out\nkest-host: ",
                                  0),
              0u)
        << result.output;
    // The same length, but without a video there is nothing to announce.
    result = RunTool(KEST_HOST_PROGRAM, {"--no-progress", "--seconds", "6", "--y4m", video,
                                         "--no-video", "--library", KEST_NOT_A_CAMERA});
    EXPECT_EQ(result.exitCode, host::kExitLibrary) << result.output;
    EXPECT_EQ(result.output.find("warning"), std::string::npos) << result.output;
    // 300 frames are about 0.93 GB and stay below the limit.
    result = RunTool(KEST_HOST_PROGRAM, {"--no-progress", "--seconds", "5", "--y4m", video,
                                         "--library", KEST_NOT_A_CAMERA});
    EXPECT_EQ(result.output.find("warning"), std::string::npos) << result.output;
}

TEST_F(HostRunTest, WithoutALibraryPathTheOneBesideTheHostIsLoaded) {
    // Calls RunTool, because RunHost would add --library. 0.05 s at 60 fps is 3 samples.
    ChildResult result = RunTool(KEST_HOST_PROGRAM, {"--no-progress", "--seconds", "0.05",
                                                     "--summary", File("summary.txt")});
    ASSERT_EQ(result.exitCode, host::kExitSuccess) << result.output;
    ExpectConsistentCounts(ReadWholeFile(File("summary.txt")), 3);
}

// A section under the channel's name that the camera cannot use.
enum class ForeignChannel { None, ForeignMagic, OtherVersion, TooSmall };

// Plants a section for as long as the object lives. The host reaches it by name, so the object
// must outlast the host's run.
class ForeignSection {
  public:
    // A failed step simply returns and leaves view_ empty; the test learns of it through Ready.
    explicit ForeignSection(ForeignChannel kind) {
        if (kind == ForeignChannel::None)
            return;
        // TooSmall differs in size alone: its header below is correct, so the size has to be what
        // the host stumbles over.
        const DWORD size = kind == ForeignChannel::TooSmall ? 65536 : DWORD{kChannelBytes};
        // INVALID_HANDLE_VALUE asks for memory backed by the paging file, which starts out zeroed.
        // If the name were already taken, Windows would hand back the existing section with its
        // own size, so no producer may be running.
        handle_ = MappingHandle(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                   size, kFrameChannelName));
        if (!handle_)
            return;
        view_ =
            MappedView(MapViewOfFile(handle_.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size));
        if (!view_)
            return;
        FrameChannelHeader header{};
        // One field is wrong for each kind and the others stay valid, so each case reaches its own
        // check and its own message.
        header.magic = kind == ForeignChannel::ForeignMagic ? 0x31564D46 : kChannelMagic;
        header.version = kind == ForeignChannel::OtherVersion ? 1 : kChannelVersion;
        header.slotCount = kChannelSlotCount;
        header.frameBytes = kFrameBytes;
        // The header sits at the very start of the section; everything behind it stays zero.
        std::memcpy(view_.Get(), &header, sizeof header);
    }
    // For None nothing was to be created, so an empty view is no failure there.
    bool Ready(ForeignChannel kind) const { return kind == ForeignChannel::None || view_; }

  private:
    MappingHandle handle_;
    // Declared after the handle and so destroyed before it: the view is unmapped first, then the
    // section is closed.
    MappedView view_;
};

// One row of the table: what is given to the host and how it must end.
struct MistakeCase {
    // Becomes part of the test's name, where GoogleTest accepts letters, digits and underscores
    // and wants no two alike.
    const char* name;
    std::vector<std::string> arguments;  // "@" starting a path stands for the test's folder
    ForeignChannel channel;
    int exitCode;
    // A part of the expected line, not all of it, because paths and system texts vary between
    // machines.
    const char* message;
};

// GoogleTest finds this by the type's namespace and prints the name; without it a row would be
// shown as raw bytes.
void PrintTo(const MistakeCase& mistake, std::ostream* out) {
    *out << mistake.name;
}

class HostMistakeTest : public HostRunTest, public ::testing::WithParamInterface<MistakeCase> {};

TEST_P(HostMistakeTest, GivesOneLineAndItsExitCode) {
    const MistakeCase& mistake = GetParam();
    // Must exist before the host starts and stays until the end of the test.
    ForeignSection section(mistake.channel);
    ASSERT_TRUE(section.Ready(mistake.channel));
    std::vector<std::string> arguments = {"--no-progress"};
    // A copy, because the placeholder is replaced in it while the table's row stays as it is.
    for (std::string argument : mistake.arguments) {
        // Only where a path starts: modes have an '@' of their own.
        const std::size_t at = argument.rfind('@', 0) == 0 ? 0 : argument.find("=@");
        if (at != std::string::npos)
            argument.replace(argument[at] == '@' ? at : at + 1, 1, folder_.string());
        arguments.push_back(argument);
    }
    // Not RunHost: the rows name their own library, and several are about just that option.
    ChildResult result = RunTool(KEST_HOST_PROGRAM, arguments);
    EXPECT_EQ(result.exitCode, mistake.exitCode) << result.output;
    EXPECT_EQ(result.output.rfind("kest-host: ", 0), 0u) << result.output;
    EXPECT_NE(result.output.find(mistake.message), std::string::npos) << result.output;
    // The first newline must also be the last character, so the output is exactly one line. Empty
    // output would satisfy this comparison, as both sides are then the largest size_t; the prefix
    // check above catches it.
    EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << result.output;
}

const std::string kLibrary = KEST_CAMERA_LIBRARY;

TEST_F(HostRunTest, AFileThatIsNoLibraryIsNamedInTheSystemsReason) {
    // Named as a library, so that no loader looks for another file (Windows adds ".dll" to a
    // name without an extension).
    const std::string path = File("not-a-library.dll");
    {
        // The inner scope closes the stream, so the text is on disk before the host tries to load
        // the file.
        std::ofstream text(path);
        text << "plain text\n";
    }
    const ChildResult result = RunTool(KEST_HOST_PROGRAM, {"--no-progress", "--library", path});
    EXPECT_EQ(result.exitCode, host::kExitLibrary) << result.output;
    const std::string quoted = "\"" + path + "\"";
    const std::string lead = "kest-host: cannot load the camera library " + quoted + ": ";
    EXPECT_EQ(result.output.rfind(lead, 0), 0u) << result.output;
    // Windows keeps places such as %1 in its error texts for the caller to fill in; a % left in
    // the line would mean that this was not done.
    EXPECT_EQ(result.output.find('%'), std::string::npos) << "an insert left empty";
#ifdef _WIN32
    // ERROR_BAD_EXE_FORMAT, whose text has the file as its insert.
    EXPECT_NE(result.output.find(quoted, lead.size()), std::string::npos) << result.output;
    // The number stands at the very end of the line, after the system's text.
    EXPECT_NE(result.output.find(" (error 193)\n"), std::string::npos) << result.output;
#endif
}

// Rows with a usage error and no --library are refused while the command line is read. The two
// modes that are not offered need the real library, since the camera itself has to say what it
// offers. In UnwritableSummary the path "@" becomes the test's folder, which cannot be written as
// a file. 0x80040111 is COM's CLASS_E_CLASSNOTAVAILABLE. The function at the end names each test
// after its row.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, HostMistakeTest,
    ::testing::Values(
        MistakeCase{"MissingLibrary",
                    {"--library", "@/no-such-library"},
                    ForeignChannel::None,
                    host::kExitLibrary,
                    "cannot load the camera library \""},
        MistakeCase{"LibraryWithoutTheExports",
                    {"--library", KEST_NOT_A_CAMERA},
                    ForeignChannel::None,
                    host::kExitLibrary,
                    "is not a camera library: it does not export DllGetClassObject"},
        MistakeCase{"ChannelWithAForeignHeader",
                    {"--library", kLibrary},
                    ForeignChannel::ForeignMagic,
                    host::kExitChannel,
                    "is held by a producer of another layout: its header starts with 0x31564D46"},
        MistakeCase{"ChannelOfAnotherVersion",
                    {"--library", kLibrary},
                    ForeignChannel::OtherVersion,
                    host::kExitChannel,
                    "is held by a producer of another layout: version 1 with 3 slots"},
        MistakeCase{"ChannelTooSmall",
                    {"--library", kLibrary},
                    ForeignChannel::TooSmall,
                    host::kExitChannel,
                    "is held by a producer of another layout: it cannot be mapped"},
        MistakeCase{"UnwritableVideo",
                    {"--library", kLibrary, "--y4m", "@/no-such-folder/run.y4m"},
                    ForeignChannel::None,
                    host::kExitOutput,
                    "cannot write \""},
        MistakeCase{"UnwritableSnapshot",
                    {"--library", kLibrary, "--snapshot", "0=@/no-such-folder/a.png"},
                    ForeignChannel::None,
                    host::kExitOutput,
                    "/no-such-folder/a.png\": "},
        MistakeCase{"UnwritableSummary",
                    {"--library", kLibrary, "--summary", "@"},
                    ForeignChannel::None,
                    host::kExitOutput,
                    "cannot write \""},
        MistakeCase{"ClassTheLibraryDoesNotServe",
                    {"--library", kLibrary, "--clsid", "{00000000-0000-0000-0000-000000000001}"},
                    ForeignChannel::None,
                    host::kExitCallFailed,
                    "DllGetClassObject failed: 0x80040111"},
        MistakeCase{"UnknownFormat",
                    {"--format", "i420"},
                    ForeignChannel::None,
                    host::kExitUsage,
                    "--format needs nv12, rgb32 or yuy2, not 'i420' (see kest-host --help)"},
        MistakeCase{"ModeOfNoShape",
                    {"--mode", "1280x720:NV12"},
                    ForeignChannel::None,
                    host::kExitUsage,
                    "kest-host: --mode needs WIDTHxHEIGHT@FPS:SUBTYPE (NV12, RGB32 or YUY2) as "
                    "--list-modes shows, not '1280x720:NV12' (see kest-host --help)"},
        MistakeCase{"ModeTheCameraDoesNotOffer",
                    {"--library", kLibrary, "--mode", "640x360@60:nv12", "--y4m", "@/run.y4m"},
                    ForeignChannel::None,
                    host::kExitUsage,
                    "kest-host: --mode 640x360@60:NV12 is not one the camera offers: "
                    "kest-host --list-modes lists them (see kest-host --help)"},
        MistakeCase{"SizeTheCameraDoesNotOffer",
                    {"--library", kLibrary, "--mode", "800x600@30:YUY2"},
                    ForeignChannel::None,
                    host::kExitUsage,
                    "kest-host: --mode 800x600@30:YUY2 is not one the camera offers"},
        MistakeCase{"CameraZero",
                    {"--camera", "0"},
                    ForeignChannel::None,
                    host::kExitUsage,
                    "kest-host: --camera needs a camera number from 1 to 8, not '0' (see "
                    "kest-host --help)"},
        MistakeCase{"CameraNine",
                    {"--camera", "9"},
                    ForeignChannel::None,
                    host::kExitUsage,
                    "kest-host: --camera needs a camera number from 1 to 8, not '9' (see "
                    "kest-host --help)"},
        MistakeCase{"UnknownOption",
                    {"--frobnicate"},
                    ForeignChannel::None,
                    host::kExitUsage,
                    "unknown option '--frobnicate' (see kest-host --help)"},
        MistakeCase{"SnapshotAfterTheRun",
                    {"--seconds", "1", "--snapshot", "2=@/late.png"},
                    ForeignChannel::None,
                    host::kExitUsage,
                    "is beyond the run"}),
    [](const ::testing::TestParamInfo<MistakeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::kest::camera
