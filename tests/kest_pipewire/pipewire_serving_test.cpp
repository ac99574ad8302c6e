// kest-pipewire serving the camera in a PipeWire session of the test's own, read by
// GStreamer's pipewiresrc: frames in order in each format, the node as apps see it,
// consumers that come and go, and the daemon going away under it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/kest_pipewire/frame_consumer.h"
#include "tests/kest_pipewire/numbered_producer.h"
#include "tests/kest_pipewire/private_pipewire.h"

namespace velmora::kest::camera::testing {
namespace {

using namespace std::chrono_literals;

// The limits matter to failures only: WaitUntil returns at the first poll that holds, so a
// generous limit does not slow a passing test.
constexpr auto kNodeLimit = 10s;
// 240 buffers take four seconds at 60 a second; the rest is for a loaded machine.
constexpr auto kConsumerLimit = 30s;
constexpr auto kPresenceLimit = 5s;

// The environment variable runs the tests against a program from elsewhere; otherwise the path
// compiled in is used. LibraryArguments reads the same variable and must agree with this choice.
const char* Program() {
    const char* override = std::getenv("KEST_PIPEWIRE_PROGRAM");
    return override != nullptr ? override : KEST_PIPEWIRE_PROGRAM;
}

const char* FeedProgram() {
    const char* override = std::getenv("KEST_FEED_PROGRAM");
    return override != nullptr ? override : KEST_FEED_PROGRAM;
}

std::vector<std::string> LibraryArguments() {
    const char* override = std::getenv("KEST_PIPEWIRE_PROGRAM");
    // A program given from outside loads the library that lies beside it.
    if (override != nullptr)
        return {};
    return {"--library", KEST_CAMERA_LIBRARY};
}

// The node's object in pw-dump's list, or null.
nlohmann::json CameraNodeObject(const std::string& nodeName = "kest-camera") {
    const std::string dump = PipeWireDump();
    if (dump.empty())
        return nullptr;
    // The last argument turns a parse error into a discarded value instead of an exception; that
    // is not an array, so the result is null. A failed dump and a missing node thus look alike,
    // and a caller that polls tries again.
    const nlohmann::json objects = nlohmann::json::parse(dump, nullptr, false);
    if (!objects.is_array())
        return nullptr;
    for (const nlohmann::json& object : objects) {
        if (object.value("type", "") != "PipeWire:Interface:Node")
            continue;
        const nlohmann::json& props = object["info"]["props"];
        // value() throws on JSON that is not an object, so props printed as null must be ruled out
        // first.
        if (props.is_object() && props.value("node.name", "") == nodeName)
            return object;
    }
    return nullptr;
}

// The node's EnumFormat as "NV12 1920x1080@60/1" entries, in pw-dump's order.
std::vector<std::string> OfferedFormats(const nlohmann::json& node) {
    std::vector<std::string> offered;
    const nlohmann::json& formats = node["info"]["params"]["EnumFormat"];
    if (!formats.is_array())
        return offered;
    for (const nlohmann::json& format : formats) {
        if (!format["size"].is_object() || !format["framerate"].is_object())
            continue;
        offered.push_back(format.value("format", "") + " " +
                          std::to_string(format["size"].value("width", 0)) + "x" +
                          std::to_string(format["size"].value("height", 0)) + "@" +
                          std::to_string(format["framerate"].value("num", 0)) + "/" +
                          std::to_string(format["framerate"].value("denom", 0)));
    }
    return offered;
}

// What one gst-launch consumer negotiated: its exit code (-2 when it outlived the bound) and
// the caps pipewiresrc put on its pad, as "NV12 1280x720".
struct Negotiation {
    int exitCode = -2;
    std::string size;
    std::string errors;
};

Negotiation Consume(const std::string& caps, std::uint32_t buffers = 3) {
    ChildProcess consumer;
    Negotiation result;
    if (!consumer.Start("gst-launch-1.0",
                        {"-v", "pipewiresrc", "target-object=kest-camera",
                         "num-buffers=" + std::to_string(buffers), "!", caps, "!", "fakesink"},
                        ChildOutput::Separate))
        return result;
    if (!consumer.WaitFor(30s)) {
        consumer.Kill();
        result.errors = "gst-launch did not end";
        return result;
    }
    result.exitCode = consumer.Wait();
    result.errors = consumer.Errors() + consumer.Output();
    static const std::regex padCaps(
        "pipewiresrc0\\.GstPad:src: caps = video/x-raw, format=\\(string\\)(\\w+), "
        "width=\\(int\\)(\\d+), height=\\(int\\)(\\d+)");
    std::smatch found;
    const std::string output = consumer.Output();
    if (std::regex_search(output, found, padCaps))
        result.size = found[1].str() + " " + found[2].str() + "x" + found[3].str();
    return result;
}

// Gives each test its own PipeWire session and one kest-pipewire process. SetUp starts the
// session, which also points the environment at it, so StartCamera has to come after. camera_ is
// declared after session_ and is therefore destroyed before the session's daemons are stopped and
// its folder is removed.
class PipeWireServingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // POSIX shared-memory names outlive the process that made them, so names left by a run
        // that crashed before TearDown are removed before the camera starts. The call fails on a
        // missing name, which does no harm here.
        shm_unlink("/KestCamera.frames");
        shm_unlink("/KestCamera.2.frames");
        ASSERT_TRUE(session_.Start());
    }
    void TearDown() override {
        shm_unlink("/KestCamera.frames");
        shm_unlink("/KestCamera.2.frames");
    }

    ::testing::AssertionResult StartCamera(std::vector<std::string> arguments = {},
                                           const std::string& nodeName = "kest-camera") {
        std::vector<std::string> all = LibraryArguments();
        all.insert(all.end(), arguments.begin(), arguments.end());
        // Separate streams let StopCamera demand silence on standard error while it reads the
        // summary on standard output.
        if (!camera_.Start(Program(), all, ChildOutput::Separate))
            return ::testing::AssertionFailure() << "kest-pipewire did not start";
        // An exit also ends the wait, so a program that fails at its start is reported at once and
        // not after ten seconds. HasExited is then asked again, as the wait's result does not tell
        // the two endings apart.
        if (!WaitUntil(
                kNodeLimit,
                [&] { return camera_.HasExited() || !CameraNodeObject(nodeName).is_null(); }) ||
            camera_.HasExited())
            return ::testing::AssertionFailure()
                   << "the " << nodeName << " node never appeared: " << camera_.Errors();
        return ::testing::AssertionSuccess();
    }

    // SIGTERM: exit 0 with nothing said, within the bound.
    void StopCamera() {
        ASSERT_TRUE(camera_.RequestStop());
        ASSERT_TRUE(camera_.WaitFor(10s)) << "kest-pipewire did not stop on SIGTERM";
        EXPECT_EQ(camera_.Wait(), 0) << camera_.Errors();
        EXPECT_EQ(camera_.Errors(), "");
        // rfind with position 0 can match only at the start, so this is a prefix test; what
        // follows the prefix is left free.
        EXPECT_EQ(camera_.Output().rfind("kest-pipewire: served ", 0), 0u) << camera_.Output();
    }

    PrivatePipeWire session_;
    ChildProcess camera_;
};

// The two counts belong together: the buffers must cover the wait before the feed, the feed itself
// and some placeholder after it. At 60 a second, 60 frames last one second and 180 buffers three,
// which leaves about two seconds for both ends.
struct FormatCase {
    StreamFormat format;
    const char* name;
    std::uint32_t feedFrames;  // at 60 a second
    std::uint32_t buffers;     // enough for the feed, at whatever pace, and its end
};

class PipeWireFormatTest : public PipeWireServingTest,
                           public ::testing::WithParamInterface<FormatCase> {};

// The consumer first, so it sees the placeholder, then the feed and its end.
TEST_P(PipeWireFormatTest, GstreamerReadsTheFeedInOrderBetweenPlaceholders) {
    ASSERT_TRUE(StartCamera());
    FrameConsumer consumer(GetParam().format, GetParam().buffers, session_.Folder());
    ASSERT_TRUE(consumer.Start());
    // Five buffers before the producer starts make sure that the run begins with the placeholder,
    // whose number is 0; a feed started earlier could supply the first buffer.
    ASSERT_TRUE(WaitUntil(kConsumerLimit, [&] { return consumer.Count() >= 5; }))
        << consumer.Errors();
    NumberedProducer producer;
    ASSERT_TRUE(producer.Start(GetParam().feedFrames));
    ASSERT_EQ(consumer.WaitForEnd(kConsumerLimit), 0) << consumer.Errors();
    ASSERT_FALSE(producer.Failed());

    const ConsumedFrames frames = consumer.Frames();
    ASSERT_EQ(frames.numbers.size(), GetParam().buffers);
    EXPECT_EQ(frames.mismatch, "");
    EXPECT_EQ(OrderProblem(frames.numbers), "");
    EXPECT_EQ(frames.numbers.front(), 0u) << "the first buffers precede the feed";
    EXPECT_EQ(frames.numbers.back(), 0u) << "the placeholder does not follow the feed's end";
    // Buffers may repeat a frame, so distinct numbers are counted. The placeholder's 0 is one of
    // them: 20 means at least 19 frames of the feed.
    const std::set<std::uint32_t> distinct(frames.numbers.begin(), frames.numbers.end());
    // Many of the feed's frames, even with the sanitizers slowing every conversion.
    EXPECT_GE(distinct.size(), 20u) << "the camera did not follow the feed";
    StopCamera();
}

INSTANTIATE_TEST_SUITE_P(Formats, PipeWireFormatTest,
                         // Two seconds of YUY2: under the sanitizers its conversion keeps up
                         // with only about twenty new frames a second.
                         ::testing::Values(FormatCase{StreamFormat::Nv12, "NV12", 60, 180},
                                           FormatCase{StreamFormat::Bgrx, "BGRx", 60, 180},
                                           FormatCase{StreamFormat::Yuy2, "YUY2", 120, 240}),
                         [](const auto& info) { return std::string(info.param.name); });

// kest-feed's moving pattern for one second, served in BGRx: every buffer the pattern or the
// placeholder, the pattern's frames in order.
TEST_F(PipeWireServingTest, KestFeedsPatternReachesGstreamerInOrder) {
    ASSERT_TRUE(StartCamera());
    // 150 buffers at 60 a second last two and a half seconds, which leaves room after the
    // one-second pattern for the placeholder to return.
    FrameConsumer consumer(StreamFormat::Bgrx, 150, session_.Folder(), FedPictures::TestPattern);
    ASSERT_TRUE(consumer.Start());
    ASSERT_TRUE(WaitUntil(kConsumerLimit, [&] { return consumer.Count() >= 5; }))
        << consumer.Errors();
    // RunChild returns once kest-feed has ended; the consumer is a process of its own and keeps
    // reading meanwhile.
    const ChildResult feed = RunChild(FeedProgram(), {"--pattern", "--fps", "60", "--seconds", "1"},
                                      ChildOutput::Merged);
    EXPECT_EQ(feed.exitCode, 0) << feed.output;
    ASSERT_EQ(consumer.WaitForEnd(kConsumerLimit), 0) << consumer.Errors();

    const ConsumedFrames frames = consumer.Frames();
    ASSERT_EQ(frames.numbers.size(), 150u);
    EXPECT_EQ(frames.mismatch, "");
    EXPECT_EQ(OrderProblem(frames.numbers), "");
    EXPECT_EQ(frames.numbers.back(), 0u) << "the placeholder does not follow the feed's end";
    const std::set<std::uint32_t> distinct(frames.numbers.begin(), frames.numbers.end());
    EXPECT_GE(distinct.size(), 20u) << "the camera did not follow the feed";
    StopCamera();
}

TEST_F(PipeWireServingTest, TheNodeIsACameraThatOffersFixedFormats) {
    ASSERT_TRUE(StartCamera({"--name", "Desk Camera"}));
    const nlohmann::json node = CameraNodeObject();
    ASSERT_FALSE(node.is_null());
    const nlohmann::json& props = node["info"]["props"];
    EXPECT_EQ(props.value("node.description", ""), "Desk Camera");
    EXPECT_EQ(props.value("media.class", ""), "Video/Source");
    EXPECT_EQ(props.value("media.role", ""), "Camera");
    EXPECT_EQ(props.value("media.type", ""), "Video");
    EXPECT_EQ(props.value("media.category", ""), "Capture");
    ASSERT_TRUE(props.contains("node.driver")) << props.dump();
    EXPECT_TRUE(props["node.driver"] == true || props["node.driver"] == "true")
        << props["node.driver"].dump();

    ASSERT_TRUE(node["info"]["params"]["EnumFormat"].is_array()) << node["info"].dump();
    for (const nlohmann::json& format : node["info"]["params"]["EnumFormat"]) {
        EXPECT_EQ(format.value("mediaType", ""), "video");
        EXPECT_EQ(format.value("mediaSubtype", ""), "raw");
    }
    // Every camera type PipeWire has a format for, and the I420 made from its RGB, each as
    // fixed values, never ranges (browsers skip a camera that offers ranges only), mode by
    // mode in the order that browsers, taking a mode's first or second format, rely on.
    std::vector<std::string> expected;
    for (const char* mode :
         {"1920x1080@60/1", "1920x1080@30/1", "1280x720@60/1", "1280x720@30/1", "640x360@30/1"})
        for (const char* format : {"BGRx ", "I420 ", "I420 ", "NV12 ", "YUY2 "})
            expected.push_back(format + std::string(mode));
    EXPECT_EQ(OfferedFormats(node), expected);
    StopCamera();
}

// A smaller size is negotiated like the full one: the camera's type of that size is made
// current, so each buffer holds a picture of that size in that format.
TEST_F(PipeWireServingTest, EachFormatAtAScaledSizeFillsBuffersOfThatSize) {
    ASSERT_TRUE(StartCamera());
    constexpr std::uint32_t kBuffers = 10;
    const std::pair<const char*, std::size_t> formats[] = {{"NV12", 640 * 360 * 3 / 2},
                                                           {"YUY2", 640 * 360 * 2},
                                                           {"BGRx", 640 * 360 * 4},
                                                           {"I420", 640 * 360 * 3 / 2}};
    for (const auto& [format, pictureBytes] : formats) {
        SCOPED_TRACE(format);
        const std::filesystem::path file = session_.Folder() / (std::string(format) + ".raw");
        ChildProcess consumer;
        ASSERT_TRUE(consumer.Start(
            "gst-launch-1.0",
            {"-q", "pipewiresrc", "target-object=kest-camera",
             "num-buffers=" + std::to_string(kBuffers), "!",
             std::string("video/x-raw,format=") + format + ",width=640,height=360,framerate=30/1",
             "!", "filesink", "location=" + file.string()},
            ChildOutput::Separate));
        ASSERT_TRUE(consumer.WaitFor(kConsumerLimit)) << "gst-launch did not end";
        ASSERT_EQ(consumer.Wait(), 0) << consumer.Output() << consumer.Errors();
        EXPECT_EQ(std::filesystem::file_size(file), kBuffers * pictureBytes);
    }
    StopCamera();
}

TEST_F(PipeWireServingTest, ASecondCameraIsANodeOfItsOwnNameAndDescription) {
    // The node name is passed as well, because StartCamera would otherwise wait for kest-camera.
    ASSERT_TRUE(StartCamera({"--camera", "2"}, "kest-camera-2"));
    const nlohmann::json node = CameraNodeObject("kest-camera-2");
    ASSERT_FALSE(node.is_null());
    EXPECT_EQ(node["info"]["props"].value("node.description", ""), "Kest Camera 2");
    EXPECT_TRUE(CameraNodeObject().is_null()) << "camera 2 took camera 1's node name";
    StopCamera();
}

// One node per camera: a second program for a served camera says who serves it and leaves
// the node alone; another camera is served beside it; a holder killed frees its camera at once.
TEST_F(PipeWireServingTest, ASecondProgramForAServedCameraIsRefusedNamingTheFirst) {
    ASSERT_TRUE(StartCamera());
    const nlohmann::json node = CameraNodeObject();
    ASSERT_FALSE(node.is_null());
    // The process the daemon knows behind the node's client.
    const nlohmann::json objects = nlohmann::json::parse(PipeWireDump(), nullptr, false);
    std::string holder;
    for (const nlohmann::json& object : objects)
        if (object.value("id", -1) == node["info"]["props"].value("client.id", -2))
            holder = object["info"]["props"].value("pipewire.sec.pid", nlohmann::json()).dump();
    ASSERT_NE(holder, "") << "the node's client is not listed";

    std::vector<std::string> arguments = LibraryArguments();
    ChildProcess refused;
    ASSERT_TRUE(refused.Start(Program(), arguments, ChildOutput::Separate));
    ASSERT_TRUE(refused.WaitFor(10s)) << "a second kest-pipewire serves camera 1 too";
    EXPECT_EQ(refused.Wait(), 6);
    EXPECT_EQ(refused.Output(), "");
    EXPECT_EQ(refused.Errors(), "kest-pipewire: camera 1 is already served by process " + holder +
                                    " as the PipeWire node kest-camera\n");
    std::size_t nodes = 0;
    for (const nlohmann::json& object : nlohmann::json::parse(PipeWireDump(), nullptr, false))
        if (object.value("type", "") == "PipeWire:Interface:Node" &&
            object["info"]["props"].value("node.description", "") == "Kest Camera")
            ++nodes;
    EXPECT_EQ(nodes, 1u);

    ChildProcess second;
    arguments.insert(arguments.end(), {"--camera", "2"});
    ASSERT_TRUE(second.Start(Program(), arguments, ChildOutput::Separate));
    EXPECT_TRUE(WaitUntil(kNodeLimit, [&] {
        return second.HasExited() || !CameraNodeObject("kest-camera-2").is_null();
    }));
    EXPECT_FALSE(second.HasExited()) << second.Errors();

    camera_.Kill();
    ChildProcess successor;
    ASSERT_TRUE(successor.Start(Program(), LibraryArguments(), ChildOutput::Separate));
    EXPECT_TRUE(WaitUntil(kNodeLimit,
                          [&] { return successor.HasExited() || !CameraNodeObject().is_null(); }));
    EXPECT_FALSE(successor.HasExited()) << successor.Errors();
    for (ChildProcess* program : {&second, &successor}) {
        ASSERT_TRUE(program->RequestStop());
        ASSERT_TRUE(program->WaitFor(10s));
        EXPECT_EQ(program->Wait(), 0) << program->Errors();
    }
}

TEST_F(PipeWireServingTest, ConsumersComeAndGoWhileTheCameraStopsBetweenThem) {
    NumberedProducer producer;
    ASSERT_TRUE(producer.Start());
    ASSERT_TRUE(StartCamera());
    // Waits until frames are being published, so that the check below does not hold merely because
    // the feed had not begun.
    EXPECT_TRUE(WaitUntil(1s, [&] { return producer.Published() > 3; }));
    EXPECT_FALSE(producer.ConsumerReads()) << "the camera reads with no consumer linked";

    {
        FrameConsumer first(StreamFormat::Nv12, 0, session_.Folder());
        ASSERT_TRUE(first.Start());
        ASSERT_TRUE(WaitUntil(kConsumerLimit, [&] { return first.Count() >= 30; }))
            << first.Errors();
        EXPECT_TRUE(WaitUntil(kPresenceLimit, [&] { return producer.ConsumerReads(); }));
        // The consumer gets no chance to disconnect in order: the camera must learn from PipeWire
        // that it is gone, then stop reading without exiting itself.
        first.Kill();
        const ConsumedFrames frames = first.Frames();
        EXPECT_EQ(frames.mismatch, "");
        EXPECT_EQ(OrderProblem(frames.numbers), "");
    }
    EXPECT_TRUE(WaitUntil(kPresenceLimit, [&] { return !producer.ConsumerReads(); }))
        << "the camera still reads after its only consumer was killed";
    ASSERT_FALSE(camera_.HasExited()) << camera_.Errors();

    {
        // Taken before the second consumer starts, so the first buffer it gets must be at least
        // this new. Frames have been published by then, so the placeholder's 0 would fail the
        // check.
        const std::uint32_t publishedBefore = producer.Published();
        FrameConsumer second(StreamFormat::Bgrx, 60, session_.Folder());
        ASSERT_TRUE(second.Start());
        ASSERT_EQ(second.WaitForEnd(kConsumerLimit), 0) << second.Errors();
        const ConsumedFrames frames = second.Frames();
        ASSERT_EQ(frames.numbers.size(), 60u);
        EXPECT_EQ(frames.mismatch, "");
        EXPECT_EQ(OrderProblem(frames.numbers), "");
        // Served from its first buffer on: the newest frame, not the placeholder.
        EXPECT_GE(frames.numbers.front(), publishedBefore);
    }

    {
        // Both consumers are started before either is waited for, so that they share the one node
        // at the same time.
        FrameConsumer one(StreamFormat::Nv12, 60, session_.Folder());
        FrameConsumer other(StreamFormat::Nv12, 60, session_.Folder());
        ASSERT_TRUE(one.Start());
        ASSERT_TRUE(other.Start());
        ASSERT_EQ(one.WaitForEnd(kConsumerLimit), 0) << one.Errors();
        ASSERT_EQ(other.WaitForEnd(kConsumerLimit), 0) << other.Errors();
        for (FrameConsumer* consumer : {&one, &other}) {
            const ConsumedFrames frames = consumer->Frames();
            EXPECT_EQ(frames.numbers.size(), 60u);
            EXPECT_EQ(frames.mismatch, "");
            EXPECT_EQ(OrderProblem(frames.numbers), "");
            // The producer runs throughout, so the placeholder must not appear even once.
            EXPECT_EQ(std::count(frames.numbers.begin(), frames.numbers.end(), 0u), 0);
        }
    }
    ASSERT_FALSE(producer.Failed());
    StopCamera();
}

// A consumer killed at points spread over its link's negotiation leaves no format behind:
// the next consumer gets the size it asks for, and one that leaves the size open gets the
// node's first format, not the killed consumer's. The pauses place the kill; nothing waits
// on them.
TEST_F(PipeWireServingTest, AConsumerKilledWhileNegotiatingLeavesNoFormatBehind) {
    ASSERT_TRUE(StartCamera());
    struct Next {
        const char* caps;
        const char* size;
    };
    const Next nexts[] = {
        {"video/x-raw,format=NV12,width=1280,height=720,framerate=30/1", "NV12 1280x720"},
        {"video/x-raw,format=NV12", "NV12 1920x1080"},
    };
    for (const int killAfterMs : {0, 5, 8, 10, 12, 15, 20, 30, 50}) {
        for (const Next& next : nexts) {
            SCOPED_TRACE(std::to_string(killAfterMs) + " ms, then " + next.caps);
            ChildProcess first;
            ASSERT_TRUE(first.Start(
                "gst-launch-1.0",
                {"-q", "pipewiresrc", "target-object=kest-camera", "!",
                 "video/x-raw,format=NV12,width=640,height=360,framerate=30/1", "!", "fakesink"},
                ChildOutput::Separate));
            std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
            first.Kill();
            const Negotiation second = Consume(next.caps);
            EXPECT_EQ(second.exitCode, 0) << second.errors;
            EXPECT_EQ(second.size, next.size);
        }
    }
    ASSERT_FALSE(camera_.HasExited()) << camera_.Errors();
    StopCamera();
}

// One camera, one format: while a consumer streams the node offers only that format; a second
// consumer that asks for it is linked at it, one that asks for another is refused at once,
// and the first streams on. Once it leaves, every format is offered again.
TEST_F(PipeWireServingTest, WhileAConsumerStreamsTheNodeOffersOnlyItsFormat) {
    ASSERT_TRUE(StartCamera());
    FrameConsumer first(StreamFormat::Nv12, 0, session_.Folder());
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(WaitUntil(kConsumerLimit, [&] { return first.Count() >= 5; })) << first.Errors();
    EXPECT_EQ(OfferedFormats(CameraNodeObject()), std::vector<std::string>{"NV12 1920x1080@60/1"});

    const Negotiation same = Consume("video/x-raw,format=NV12,width=1920,height=1080");
    EXPECT_EQ(same.exitCode, 0) << same.errors;
    EXPECT_EQ(same.size, "NV12 1920x1080");
    const Negotiation open = Consume("video/x-raw");
    EXPECT_EQ(open.exitCode, 0) << open.errors;
    EXPECT_EQ(open.size, "NV12 1920x1080");
    for (const char* other : {"video/x-raw,format=NV12,width=1280,height=720",
                              "video/x-raw,format=YUY2,width=1920,height=1080"}) {
        SCOPED_TRACE(other);
        const Negotiation refused = Consume(other);
        EXPECT_NE(refused.exitCode, 0);
        EXPECT_NE(refused.exitCode, -2) << "a refused consumer waits instead of ending";
        EXPECT_NE(refused.errors.find("not-negotiated"), std::string::npos) << refused.errors;
    }
    const std::size_t before = first.Count();
    EXPECT_TRUE(WaitUntil(kConsumerLimit, [&] { return first.Count() >= before + 30; }))
        << "the first consumer stopped streaming";
    first.Kill();
    EXPECT_TRUE(WaitUntil(kPresenceLimit, [&] {
        return OfferedFormats(CameraNodeObject()).size() == 25;
    })) << "the node still offers only the old format";
    ASSERT_FALSE(camera_.HasExited()) << camera_.Errors();
    StopCamera();
}

// Consumers one after another, each at another size, format and rate: each gets its own.
TEST_F(PipeWireServingTest, EachConsumerInTurnGetsTheFormatItAsksFor) {
    ASSERT_TRUE(StartCamera());
    const std::pair<const char*, const char*> turns[] = {
        {"NV12,width=640,height=360,framerate=30/1", "NV12 640x360"},
        {"NV12,width=1280,height=720,framerate=60/1", "NV12 1280x720"},
        {"YUY2,width=1920,height=1080,framerate=30/1", "YUY2 1920x1080"},
        {"BGRx,width=640,height=360,framerate=30/1", "BGRx 640x360"},
        {"NV12,width=1920,height=1080,framerate=60/1", "NV12 1920x1080"},
        {"YUY2,width=1280,height=720,framerate=30/1", "YUY2 1280x720"},
        {"NV12,width=640,height=360,framerate=30/1", "NV12 640x360"},
    };
    for (const auto& [caps, size] : turns) {
        SCOPED_TRACE(caps);
        const Negotiation turn = Consume(std::string("video/x-raw,format=") + caps);
        EXPECT_EQ(turn.exitCode, 0) << turn.errors;
        EXPECT_EQ(turn.size, size);
    }
    StopCamera();
}

// Another process of the user cuts the channel's section to nothing while kest-feed publishes
// and GStreamer reads: the camera goes on serving, the placeholder once its timeout has
// passed, and the pattern again once a new feed has made the channel anew. The feed whose
// section was cut dies of the bus error at its next frame, as any writer of it would.
TEST_F(PipeWireServingTest, ASectionCutUnderTheCameraEndsInThePlaceholderThenANewFeedIsServed) {
    ASSERT_TRUE(StartCamera());
    FrameConsumer consumer(StreamFormat::Bgrx, 0, session_.Folder(), FedPictures::TestPattern);
    ASSERT_TRUE(consumer.Start());
    ASSERT_TRUE(WaitUntil(kConsumerLimit, [&] { return consumer.Count() >= 5; }))
        << consumer.Errors();
    ChildProcess cutFeed;
    ASSERT_TRUE(cutFeed.Start(FeedProgram(), {"--pattern", "--fps", "60", "--seconds", "60"},
                              ChildOutput::Merged));
    std::size_t seen = consumer.Count();
    ASSERT_TRUE(WaitUntil(kConsumerLimit, [&] { return consumer.Count() >= seen + 60; }));

    const int section = shm_open("/KestCamera.frames", O_RDWR, 0);
    ASSERT_GE(section, 0);
    EXPECT_EQ(ftruncate(section, 0), 0);
    close(section);
    ASSERT_TRUE(cutFeed.WaitFor(10s)) << "the feed kept writing into a cut section";
    // Killed by the signal, or ended by AddressSanitizer's report of it.
    EXPECT_NE(cutFeed.Wait(), 0) << cutFeed.Output();
    // A second of buffers after the cut: far past the placeholder's timeout.
    seen = consumer.Count();
    ASSERT_TRUE(WaitUntil(kConsumerLimit, [&] { return consumer.Count() >= seen + 60; }));
    ASSERT_FALSE(camera_.HasExited()) << camera_.Errors();

    shm_unlink("/KestCamera.frames");
    const ChildResult newFeed = RunChild(
        FeedProgram(), {"--pattern", "--fps", "60", "--seconds", "1"}, ChildOutput::Merged);
    EXPECT_EQ(newFeed.exitCode, 0) << newFeed.output;
    consumer.Kill();
    ASSERT_FALSE(camera_.HasExited()) << camera_.Errors();

    const ConsumedFrames frames = consumer.Frames();
    EXPECT_EQ(frames.mismatch, "");
    // Pattern, then the placeholder after the cut, then the pattern again.
    const auto firstFed =
        std::find_if(frames.numbers.begin(), frames.numbers.end(), [](auto n) { return n != 0; });
    const auto placeholder = std::find(firstFed, frames.numbers.end(), 0u);
    const auto fedAgain =
        std::find_if(placeholder, frames.numbers.end(), [](auto n) { return n != 0; });
    EXPECT_NE(firstFed, frames.numbers.end()) << "the first feed was never served";
    EXPECT_NE(placeholder, frames.numbers.end()) << "no placeholder after the cut";
    EXPECT_NE(fedAgain, frames.numbers.end()) << "the new feed was never served";
    StopCamera();
}

TEST_F(PipeWireServingTest, TheDaemonGoingAwayEndsTheCameraWithOneLine) {
    ASSERT_TRUE(StartCamera());
    FrameConsumer consumer(StreamFormat::Nv12, 0, session_.Folder());
    ASSERT_TRUE(consumer.Start());
    ASSERT_TRUE(WaitUntil(kConsumerLimit, [&] { return consumer.Count() >= 10; }))
        << consumer.Errors();
    session_.KillDaemon();
    // There are two bounds: ten seconds tells a hang from a slow exit, and two seconds is what the
    // program must meet. The clock starts after the kill, so the time KillDaemon takes is not
    // counted.
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(camera_.WaitFor(10s)) << "kest-pipewire hangs after the daemon went away";
    EXPECT_LE(std::chrono::steady_clock::now() - killed, 2s);
    // Under the sanitizers a leak would end the program with their report and code instead.
    EXPECT_EQ(camera_.Wait(), 1);
    // The line must be the whole of standard error, so a second message would fail. StopCamera has
    // no place here, as the program has already ended, and with 1 instead of 0.
    EXPECT_EQ(camera_.Errors(), "kest-pipewire: PipeWire went away (its connection closed)\n");
}

}  // namespace
}  // namespace velmora::kest::camera::testing
