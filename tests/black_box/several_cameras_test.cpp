// Several cameras of one library at once, as a third party sees them: each class gives a
// source of its own camera, and each camera shows only what its own producer publishes
// into its own channel, and its own placeholder around it.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "channel/camera_channel_name.h"
#include "platform/api.h"
#include "platform/com_ptr.h"
#include "producer/frame_producer.h"
#include "server/camera_source_clsid.h"
#include "tests/black_box/camera_activation.h"
#include "tests/black_box/camera_events.h"
#include "tests/black_box/camera_library.h"
#include "tests/black_box/expected_pictures.h"
#include "tests/black_box/numbered_frames.h"
#include "tests/black_box/sample_bytes.h"
#include "tests/support/child_process.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"

namespace velmora::kest::camera::testing {
namespace {

// Serves both as the count handed to the producer and as the width of the window Note accepts.
// Producers that run together need start numbers at least 30 apart, or a frame of the wrong camera
// could pass as the right one's.
constexpr std::uint32_t kProducedFrames = 30;
// Bounds on requests, never on time: the placeholder returns 250 ms after the last frame.
constexpr int kMaxRequests = 20000;

// A started source of one camera, its stream, and what its samples are compared with.
class StartedCamera {
  public:
    // Numbers count from 1, since Start looks up the class at number - 1; 0 would index outside
    // the table.
    explicit StartedCamera(std::uint32_t number) : number_(number) {}

    ::testing::AssertionResult Start(const CameraLibrary& library) {
        if (auto activated = Activate(library, activated_, kCameraClsids[number_ - 1]); !activated)
            return activated;
        IMFMediaSource* source = activated_.source.Get();
        if (FAILED(source->CreatePresentationDescriptor(presentation_.Put())))
            return ::testing::AssertionFailure() << "no presentation descriptor";
        // An empty PROPVARIANT with GUID_NULL asks Media Foundation to start from the current
        // position.
        PROPVARIANT startPosition;
        PropVariantInit(&startPosition);
        if (FAILED(source->Start(presentation_.Get(), &GUID_NULL, &startPosition)))
            return ::testing::AssertionFailure() << "camera " << number_ << " did not start";
        ComPtr<IUnknown> announced;
        // The stream reaches the client as the value of MENewStream, so this event has to be taken
        // before the stream's own events and samples can be asked for.
        if (auto taken = TakeEvent(source, MENewStream, &announced); !taken)
            return taken;
        if (FAILED(announced->QueryInterface(IID_IMFMediaStream, stream_.PutVoid())))
            return ::testing::AssertionFailure() << "the announced object is no stream";
        if (auto taken = TakeEvent(source, MESourceStarted); !taken)
            return taken;
        if (auto taken = TakeEvent(stream_.Get(), MEStreamStarted); !taken)
            return taken;
        // SetUp has removed the channels and the tests start their producers later, so this first
        // picture is taken as the camera's placeholder, the reference for Request.
        if (auto requested = RequestOneSample(stream_.Get(), lastSampleTime_, bytes_); !requested)
            return requested;
        return expected_.NotePlaceholder(SampleFormat::Nv12, bytes_);
    }

    // One sample's frame number, 0 for this camera's placeholder.
    ::testing::AssertionResult Request(std::uint32_t& frame) {
        if (auto requested = RequestOneSample(stream_.Get(), lastSampleTime_, bytes_); !requested)
            return requested;
        return expected_.Identify(SampleFormat::Nv12, bytes_, frame);
    }

    ::testing::AssertionResult Close() {
        // The stream and descriptor are released before the activated source is closed, so this
        // object holds neither when a test asks whether the library can unload.
        activated_.source->Stop();
        stream_ = nullptr;
        presentation_ = nullptr;
        return activated_.Close();
    }

    std::uint32_t Number() const { return number_; }

  private:
    std::uint32_t number_;
    ActivatedCamera activated_;
    ComPtr<IMFPresentationDescriptor> presentation_;
    ComPtr<IMFMediaStream> stream_;
    LONGLONG lastSampleTime_ = 0;
    std::vector<std::uint8_t> bytes_;
    ExpectedPictures expected_;
};

// What one camera showed while its producer ran.
struct Seen {
    std::uint32_t first;  // the frame numbers its producer publishes lie in (first, first + 30]
    // 0 until a frame is seen; it cannot be mistaken for one, as accepted numbers lie above first.
    std::uint32_t newest = 0;
    int distinct = 0;
};

::testing::AssertionResult Note(std::uint32_t frame, Seen& seen) {
    // The placeholder may show before the first frame or in a gap between frames, so it neither
    // fails nor resets newest.
    if (frame == 0)
        return ::testing::AssertionSuccess();
    // With first = 1000 the numbers 1001 to 1030 pass, while 1000 and 1031 fail.
    if (frame <= seen.first || frame > seen.first + kProducedFrames)
        return ::testing::AssertionFailure() << "frame " << frame << " is another camera's";
    if (frame < seen.newest)
        return ::testing::AssertionFailure()
               << "frame " << frame << " came back after " << seen.newest;
    // A repeat is normal when requests outpace the producer. As a falling number has failed above,
    // counting changes counts distinct frames: 1001, 1001, 1003 gives 2.
    if (frame != seen.newest)
        ++seen.distinct;
    seen.newest = frame;
    return ::testing::AssertionSuccess();
}

class SeveralCamerasTest : public ::testing::Test {
  protected:
    // Channels are removed before the test as well as after it, so one left over from an
    // interrupted run cannot feed a camera that is expected to show its placeholder.
    void SetUp() override {
        RemoveChannels();
        ASSERT_TRUE(library_.Load()) << "cannot load " << KEST_CAMERA_LIBRARY;
    }
    void TearDown() override { RemoveChannels(); }

    static void RemoveChannels() {
        for (const WCHAR* name : kCameraChannelNames)
            RemoveRealChannel(name);
    }

    // Starts a producer of kProducedFrames frames after `first` into `camera`'s channel.
    static bool StartProducer(ChildProcess& producer, const StartedCamera& camera,
                              std::uint32_t first) {
        // The arguments are the frame count, the camera number and the start number: 30, 2 and
        // 1000 for the second camera of the two-producer test.
        return producer.Start(ProgramBesideThisOne("black_box_producer"),
                              {std::to_string(kProducedFrames), std::to_string(camera.Number()),
                               std::to_string(first)});
    }

    CameraLibrary library_;
};

TEST_F(SeveralCamerasTest, TwoProducersTwoCamerasEachShowsOnlyItsOwnFramesThenItsPlaceholder) {
    StartedCamera cameras[] = {StartedCamera(1), StartedCamera(2)};
    for (StartedCamera& camera : cameras)
        ASSERT_TRUE(camera.Start(library_)) << "camera " << camera.Number();

    // The windows are 1 to 30 and 1001 to 1030. They do not overlap, so a frame that reaches the
    // wrong camera fails in Note.
    Seen seen[] = {{0}, {1000}};
    ChildProcess producers[2];
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(StartProducer(producers[i], cameras[i], seen[i].first));
    int requests = 0;
    // Runs until both producers have ended. A camera whose producer ends first is still asked, and
    // may already be back at its placeholder, which Note accepts.
    for (; requests < kMaxRequests && !(producers[0].HasExited() && producers[1].HasExited());
         ++requests) {
        for (int i = 0; i < 2; ++i) {
            std::uint32_t frame = 0;
            ASSERT_TRUE(cameras[i].Request(frame)) << "camera " << i + 1;
            ASSERT_TRUE(Note(frame, seen[i])) << "camera " << i + 1;
        }
    }
    for (int i = 0; i < 2; ++i) {
        // The loop may also have stopped at its bound, so the exit is checked before Wait is
        // called for the exit code.
        ASSERT_TRUE(producers[i].HasExited()) << "producer " << i + 1 << " still runs";
        ASSERT_EQ(producers[i].Wait(), 0) << "producer " << i + 1 << " failed";
        // Requests can miss frames that are published between them, so a handful of the 30 is
        // enough.
        EXPECT_GE(seen[i].distinct, 5) << "distinct frames camera " << i + 1 << " showed";
    }

    // Each camera keeps its own last frame until its own placeholder is due.
    for (int i = 0; i < 2; ++i) {
        // Camera 2 has its turn after camera 1 is done, so its placeholder may be due by then; a
        // first answer of 0 is accepted as well as a run of frame 30 or 1030 before it.
        bool placeholderBack = false;
        for (requests = 0; requests < kMaxRequests && !placeholderBack; ++requests) {
            std::uint32_t frame = 0;
            ASSERT_TRUE(cameras[i].Request(frame)) << "camera " << i + 1;
            if (frame == 0)
                placeholderBack = true;
            else
                ASSERT_EQ(frame, seen[i].first + kProducedFrames) << "camera " << i + 1;
        }
        EXPECT_TRUE(placeholderBack) << "camera " << i + 1 << " kept its last frame";
    }

    // Every camera has to be closed before the library is asked: DllCanUnloadNow answers S_OK once
    // none of its objects is in use.
    for (StartedCamera& camera : cameras)
        EXPECT_TRUE(camera.Close());
    EXPECT_HR(library_.DllCanUnloadNow(), S_OK);
}

// All eight cameras run while every channel gets a frame of its own: each camera's next
// sample is the frame of the channel of its own number.
TEST_F(SeveralCamerasTest, EveryClassReadsTheChannelOfItsOwnNumber) {
    // A deque builds each element in place and does not move the earlier ones when it grows, so
    // the cameras need be neither copied nor moved.
    std::deque<StartedCamera> cameras;
    for (std::uint32_t number = 1; number <= kCameraCount; ++number) {
        cameras.emplace_back(number);
        ASSERT_TRUE(cameras.back().Start(library_)) << "camera " << number;
    }
    // Keeps each producer alive while the cameras are read below.
    std::deque<FrameProducer> producers;
    std::vector<std::uint8_t> picture(kBgraBytes);
    for (std::uint32_t number = 1; number <= kCameraCount; ++number) {
        FrameProducer& producer = producers.emplace_back(CameraChannelName(number));
        ASSERT_TRUE(producer.Open()) << "channel " << number;
        // The painted number names the channel: 300 on channel 3. Each channel publishes under the
        // same sequence 1, so the picture alone tells them apart. All channels are filled before a
        // camera is asked, so one that reads the wrong channel shows a wrong number.
        PaintNumberedFrame(picture, 100 * number);
        ASSERT_TRUE(producer.Publish(1, picture, 0)) << "channel " << number;
    }
    for (StartedCamera& camera : cameras) {
        std::uint32_t frame = 0;
        ASSERT_TRUE(camera.Request(frame)) << "camera " << camera.Number();
        EXPECT_EQ(frame, 100 * camera.Number()) << "camera " << camera.Number();
    }
    for (StartedCamera& camera : cameras)
        EXPECT_TRUE(camera.Close());
    EXPECT_HR(library_.DllCanUnloadNow(), S_OK);
}

TEST_F(SeveralCamerasTest, TheLastCameraShowsItsProducersFrames) {
    // The highest number takes the last class the number - 1 lookup uses, the upper edge of the
    // range. Its frames are 501 to 530.
    StartedCamera camera(kCameraCount);
    ASSERT_TRUE(camera.Start(library_));
    Seen seen{500};
    ChildProcess producer;
    ASSERT_TRUE(StartProducer(producer, camera, seen.first));
    for (int requests = 0; requests < kMaxRequests && !producer.HasExited(); ++requests) {
        std::uint32_t frame = 0;
        ASSERT_TRUE(camera.Request(frame));
        ASSERT_TRUE(Note(frame, seen));
    }
    ASSERT_TRUE(producer.HasExited());
    ASSERT_EQ(producer.Wait(), 0);
    EXPECT_GE(seen.distinct, 5);
    EXPECT_TRUE(camera.Close());
}

}  // namespace
}  // namespace velmora::kest::camera::testing
