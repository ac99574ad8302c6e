// Wine's Source Reader, a real Media Foundation client, reading the activated camera source:
// it drives the presentation descriptor, Start, the events and RequestSample on its own.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/api.h"

// The Source Reader's header needs the Media Foundation declarations before it.
#include <mfreadwrite.h>

#include "platform/com_ptr.h"
#include "server/camera_identity.h"
#include "tests/black_box/camera_activation.h"
#include "tests/black_box/camera_library.h"
#include "tests/black_box/expected_pictures.h"
#include "tests/black_box/sample_bytes.h"
#include "tests/support/child_process.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"

namespace velmora::kest::camera::testing {
namespace {

constexpr DWORD kStream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);
constexpr std::uint32_t kProducedFrames = 40;
constexpr int kMinimumSamples = 120;
// Bounds on reads, never on time: the placeholder returns 250 ms after the last frame.
constexpr int kMaxReads = 20000;

// Wine's Source Reader drops its last references to the stream and the source on its own
// work-queue threads, once its pending event requests have been answered with MF_E_SHUTDOWN;
// only then may the library unload. Bounded by a count of polls, not by time.
constexpr int kUnloadPolls = 10000;

HRESULT CanUnloadOnceReaderHasLetGo(const CameraLibrary& library) {
    HRESULT hr = library.DllCanUnloadNow();
    for (int poll = 0; hr != S_OK && poll < kUnloadPolls; ++poll) {
        Sleep(1);
        hr = library.DllCanUnloadNow();
    }
    return hr;
}

struct ReaderCase {
    DWORD nativeIndex;
    const GUID* subtype;
    SampleFormat format;
    std::size_t sampleBytes;
    LONG pitch;  // of the platform's 2D buffer each sample carries
};

constexpr ReaderCase kCases[] = {
    {0, &MFVideoFormat_NV12, SampleFormat::Nv12, 3110400, 1920},
    {1, &MFVideoFormat_RGB32, SampleFormat::Rgb32, 8294400, 7680},
};

// The sample's one buffer is a 2D buffer of the platform's at the pitch of its format.
::testing::AssertionResult IsTwoDimensional(IMFSample* sample, LONG expectedPitch) {
    ComPtr<IMFMediaBuffer> buffer;
    ComPtr<IMF2DBuffer> planes;
    if (FAILED(sample->GetBufferByIndex(0, buffer.Put())) ||
        FAILED(buffer->QueryInterface(IID_IMF2DBuffer, planes.PutVoid()))) {
        return ::testing::AssertionFailure() << "the sample's buffer is no IMF2DBuffer";
    }
    BYTE* scanline0 = nullptr;
    LONG pitch = 0;
    if (const HRESULT hr = planes->Lock2D(&scanline0, &pitch); FAILED(hr))
        return ::testing::AssertionFailure()
               << "Lock2D -> " << velmora::kest::testing::HresultText(hr);
    planes->Unlock2D();
    if (pitch != expectedPitch)
        return ::testing::AssertionFailure() << "pitch " << pitch << ", expected " << expectedPitch;
    return ::testing::AssertionSuccess();
}

class SourceReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RemoveRealChannel();
        ASSERT_TRUE(library_.Load()) << "cannot load " << KEST_CAMERA_LIBRARY;
        ASSERT_TRUE(Activate(library_, camera_));
        ASSERT_HR(CreateReader(camera_, reader_), S_OK);
    }

    static HRESULT CreateReader(const ActivatedCamera& activated, ComPtr<IMFSourceReader>& made) {
        ComPtr<IMFAttributes> attributes;
        HRESULT hr = MFCreateAttributes(attributes.Put(), 1);
        // The source stays the activator's to shut down.
        if (SUCCEEDED(hr))
            hr = attributes->SetUINT32(MF_SOURCE_READER_DISCONNECT_MEDIASOURCE_ON_SHUTDOWN, TRUE);
        if (SUCCEEDED(hr))
            hr = MFCreateSourceReaderFromMediaSource(activated.source.Get(), attributes.Get(),
                                                     made.Put());
        return hr;
    }
    void TearDown() override { RemoveRealChannel(); }

    // The next sample's payload; reads that bring no sample are skipped, up to the bound.
    ::testing::AssertionResult ReadSample(const ReaderCase& c) {
        return ReadSample(c, reader_.Get());
    }
    ::testing::AssertionResult ReadSample(const ReaderCase& c, IMFSourceReader* from) {
        for (int read = 0; read < kMaxReads; ++read) {
            DWORD streamIndex = 99;
            DWORD flags = 0;
            LONGLONG timestamp = 0;
            ComPtr<IMFSample> sample;
            const HRESULT hr =
                from->ReadSample(kStream, 0, &streamIndex, &flags, &timestamp, sample.Put());
            if (FAILED(hr))
                return ::testing::AssertionFailure()
                       << "ReadSample -> " << velmora::kest::testing::HresultText(hr);
            if (flags & (MF_SOURCE_READERF_ERROR | MF_SOURCE_READERF_ENDOFSTREAM))
                return ::testing::AssertionFailure() << "ReadSample flags 0x" << std::hex << flags;
            if (!sample)
                continue;
            if (streamIndex != 0)
                return ::testing::AssertionFailure() << "sample of stream " << streamIndex;
            if (const HRESULT copied = CopySampleBytes(sample.Get(), bytes_); FAILED(copied))
                return ::testing::AssertionFailure()
                       << "reading the sample -> " << velmora::kest::testing::HresultText(copied);
            if (bytes_.size() != c.sampleBytes)
                return ::testing::AssertionFailure()
                       << "sample of " << bytes_.size() << " bytes, expected " << c.sampleBytes;
            if (::testing::AssertionResult planes = IsTwoDimensional(sample.Get(), c.pitch);
                !planes)
                return planes;
            ++samples_;
            held_.push_back({std::move(sample), c.format, bytes_});
            if (held_.size() > kHeldSamples)
                held_.pop_front();
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << kMaxReads << " reads without a sample";
    }

    // The latest samples read, kept as a client may keep them: more of them than a pool
    // holds free, and past the reader's and the camera's end.
    static constexpr std::size_t kHeldSamples = 6;
    struct HeldSample {
        ComPtr<IMFSample> sample;
        SampleFormat format;
        std::vector<std::uint8_t> bytes;
    };

    CameraLibrary library_;
    ActivatedCamera camera_;
    ComPtr<IMFSourceReader> reader_;
    std::vector<std::uint8_t> bytes_;
    std::deque<HeldSample> held_;
    int samples_ = 0;
};

// For each native type in turn: the placeholder, a producer's frames in publishing order
// byte for byte, and the placeholder again once the producer has ended.
TEST_F(SourceReaderTest, ReadsPlaceholderAndProducerFramesInBothNativeTypes) {
    ExpectedPictures expected;
    for (const ReaderCase& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "native type " << c.nativeIndex);
        ComPtr<IMFMediaType> type;
        ASSERT_HR(reader_->GetNativeMediaType(kStream, c.nativeIndex, type.Put()), S_OK);
        GUID subtype = GUID_NULL;
        ASSERT_HR(type->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
        ASSERT_TRUE(IsEqualGUID(subtype, *c.subtype));
        ASSERT_HR(reader_->SetCurrentMediaType(kStream, nullptr, type.Get()), S_OK);
        samples_ = 0;

        ASSERT_TRUE(ReadSample(c));
        ASSERT_TRUE(expected.NotePlaceholder(c.format, bytes_));

        ChildProcess producer;
        ASSERT_TRUE(producer.Start(ProgramBesideThisOne("black_box_producer"),
                                   {std::to_string(kProducedFrames)}));
        std::uint32_t frame = 0;
        std::uint32_t newest = 0;
        int distinctFrames = 0;
        for (int read = 0; read < kMaxReads && !producer.HasExited(); ++read) {
            ASSERT_TRUE(ReadSample(c));
            ASSERT_TRUE(expected.Identify(c.format, bytes_, frame)) << "sample " << samples_;
            if (frame == 0)
                continue;
            ASSERT_GE(frame, newest) << "an older frame came back after a newer one";
            ASSERT_LE(frame, kProducedFrames);
            distinctFrames += frame != newest;
            newest = frame;
        }
        ASSERT_TRUE(producer.HasExited()) << "the producer still runs";
        ASSERT_EQ(producer.Wait(), 0) << "the producer failed";
        EXPECT_GE(distinctFrames, 5) << "distinct producer frames read";

        bool placeholderBack = false;
        for (int read = 0; read < kMaxReads && !(placeholderBack && samples_ >= kMinimumSamples);
             ++read) {
            ASSERT_TRUE(ReadSample(c));
            ASSERT_TRUE(expected.Identify(c.format, bytes_, frame)) << "sample " << samples_;
            if (frame == 0)
                placeholderBack = true;
            else if (placeholderBack)
                FAIL() << "frame " << frame << " after the placeholder had come back";
            else
                ASSERT_EQ(frame, kProducedFrames) << "after the producer ended";
        }
        EXPECT_TRUE(placeholderBack) << "no placeholder within " << kMaxReads << " reads";
        EXPECT_GE(samples_, kMinimumSamples);
    }

    reader_ = nullptr;
    EXPECT_TRUE(camera_.Close());
    // The samples kept are the platform's own, holding nothing of the library's: it may go
    // while they are held, and they still read as they did, byte for byte.
    EXPECT_HR(CanUnloadOnceReaderHasLetGo(library_), S_OK);
    EXPECT_TRUE(library_.Unload());
    ASSERT_EQ(held_.size(), kHeldSamples);
    std::vector<std::uint8_t> now;
    for (const HeldSample& sample : held_) {
        ASSERT_HR(CopySampleBytes(sample.sample.Get(), now), S_OK);
        EXPECT_TRUE(now == sample.bytes);
        std::uint32_t frame = 99;
        EXPECT_TRUE(expected.Identify(sample.format, now, frame));
    }
    held_.clear();
}

// Two cameras of the one library, each read by a Source Reader of its own: camera 2 shows
// its own producer's frames in order, camera 1, whose channel nobody feeds, its placeholder.
TEST_F(SourceReaderTest, ASecondCameraShowsOnlyItsOwnProducersFrames) {
    constexpr std::uint32_t kSecond = 2;
    constexpr std::uint32_t kFirstFrame = 1000;
    ActivatedCamera second;
    ASSERT_TRUE(Activate(library_, second, *FindCamera(kSecond)->clsid));
    ComPtr<IMFSourceReader> secondReader;
    ASSERT_HR(CreateReader(second, secondReader), S_OK);
    const ReaderCase& c = kCases[0];
    ExpectedPictures firstExpected;
    ExpectedPictures secondExpected;
    ASSERT_TRUE(ReadSample(c));
    ASSERT_TRUE(firstExpected.NotePlaceholder(c.format, bytes_));
    ASSERT_TRUE(ReadSample(c, secondReader.Get()));
    ASSERT_TRUE(secondExpected.NotePlaceholder(c.format, bytes_));

    ChildProcess producer;
    ASSERT_TRUE(producer.Start(
        ProgramBesideThisOne("black_box_producer"),
        {std::to_string(kProducedFrames), std::to_string(kSecond), std::to_string(kFirstFrame)}));
    std::uint32_t frame = 0;
    std::uint32_t newest = 0;
    int distinctFrames = 0;
    for (int read = 0; read < kMaxReads && !producer.HasExited(); ++read) {
        ASSERT_TRUE(ReadSample(c, secondReader.Get()));
        ASSERT_TRUE(secondExpected.Identify(c.format, bytes_, frame)) << "camera 2";
        if (frame != 0) {
            ASSERT_GT(frame, kFirstFrame);
            ASSERT_LE(frame, kFirstFrame + kProducedFrames);
            ASSERT_GE(frame, newest) << "an older frame came back after a newer one";
            distinctFrames += frame != newest;
            newest = frame;
        }
        ASSERT_TRUE(ReadSample(c));
        ASSERT_TRUE(firstExpected.Identify(c.format, bytes_, frame)) << "camera 1";
        ASSERT_EQ(frame, 0u) << "camera 1 showed a frame of camera 2's producer";
    }
    ASSERT_TRUE(producer.HasExited()) << "the producer still runs";
    ASSERT_EQ(producer.Wait(), 0) << "the producer failed";
    EXPECT_GE(distinctFrames, 5) << "distinct producer frames read on camera 2";

    secondReader = nullptr;
    reader_ = nullptr;
    held_.clear();
    EXPECT_TRUE(second.Close());
    EXPECT_TRUE(camera_.Close());
    EXPECT_HR(CanUnloadOnceReaderHasLetGo(library_), S_OK);
    EXPECT_TRUE(library_.Unload());
}

// Every native type read in turn, as an app that picks a mode does: the first and later
// samples are of that type's size and rate, in buffers that hold its rows.
TEST_F(SourceReaderTest, ReadsEveryNativeType) {
    struct Mode {
        UINT32 width, height, fps;
        const GUID* subtype;
        UINT32 rowBytes;
    };
    const Mode modes[] = {
        {1920, 1080, 60, &MFVideoFormat_NV12, 1920},  {1920, 1080, 60, &MFVideoFormat_RGB32, 7680},
        {1920, 1080, 60, &MFVideoFormat_YUY2, 3840},  {1920, 1080, 30, &MFVideoFormat_NV12, 1920},
        {1920, 1080, 30, &MFVideoFormat_RGB32, 7680}, {1920, 1080, 30, &MFVideoFormat_YUY2, 3840},
        {1280, 720, 60, &MFVideoFormat_NV12, 1280},   {1280, 720, 60, &MFVideoFormat_RGB32, 5120},
        {1280, 720, 60, &MFVideoFormat_YUY2, 2560},   {1280, 720, 30, &MFVideoFormat_NV12, 1280},
        {1280, 720, 30, &MFVideoFormat_RGB32, 5120},  {1280, 720, 30, &MFVideoFormat_YUY2, 2560},
        {640, 360, 30, &MFVideoFormat_NV12, 640},     {640, 360, 30, &MFVideoFormat_RGB32, 2560},
        {640, 360, 30, &MFVideoFormat_YUY2, 1280},
    };
    for (DWORD index = 0; index < std::size(modes); ++index) {
        const Mode& mode = modes[index];
        SCOPED_TRACE(::testing::Message() << "native type " << index);
        ComPtr<IMFMediaType> type;
        ASSERT_HR(reader_->GetNativeMediaType(kStream, index, type.Put()), S_OK);
        GUID subtype = GUID_NULL;
        UINT64 size = 0, rate = 0;
        ASSERT_HR(type->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
        ASSERT_HR(type->GetUINT64(MF_MT_FRAME_SIZE, &size), S_OK);
        ASSERT_HR(type->GetUINT64(MF_MT_FRAME_RATE, &rate), S_OK);
        ASSERT_TRUE(IsEqualGUID(subtype, *mode.subtype));
        ASSERT_EQ(size, (UINT64{mode.width} << 32) | mode.height);
        ASSERT_EQ(rate, (UINT64{mode.fps} << 32) | 1);
        ASSERT_HR(reader_->SetCurrentMediaType(kStream, nullptr, type.Get()), S_OK);
        const std::size_t rows =
            IsEqualGUID(subtype, MFVideoFormat_NV12) ? mode.height + mode.height / 2 : mode.height;
        // Every row length of these modes is a multiple of 64 bytes: the 2D buffer adds no padding.
        const ReaderCase c{index, mode.subtype, SampleFormat::Rgb32,
                           std::size_t{mode.rowBytes} * rows, static_cast<LONG>(mode.rowBytes)};
        for (int sample = 0; sample < 4; ++sample) {
            ASSERT_TRUE(ReadSample(c)) << "sample " << sample;
            IMFSample* read = held_.back().sample.Get();
            LONGLONG duration = 0;
            EXPECT_HR(read->GetSampleDuration(&duration), S_OK);
            EXPECT_EQ(duration, 10'000'000 / LONGLONG{mode.fps});
        }
    }
    reader_ = nullptr;
    held_.clear();
    EXPECT_TRUE(camera_.Close());
    EXPECT_HR(CanUnloadOnceReaderHasLetGo(library_), S_OK);
    EXPECT_TRUE(library_.Unload());
}

// Read in a loop without pause, as a capture-to-file program does, the camera delivers at
// its mode's rate at most: an upper bound, which a loaded machine cannot break.
TEST_F(SourceReaderTest, ReadingWithoutPauseGetsNoMoreThanTheModesRate) {
    struct Mode {
        DWORD index;
        int framesPerSecond;
        std::size_t sampleBytes;
        LONG pitch;
    };
    const Mode modes[] = {{0, 60, 3110400, 1920}, {3, 30, 3110400, 1920}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(::testing::Message() << mode.framesPerSecond << " fps");
        ComPtr<IMFMediaType> type;
        ASSERT_HR(reader_->GetNativeMediaType(kStream, mode.index, type.Put()), S_OK);
        ASSERT_HR(reader_->SetCurrentMediaType(kStream, nullptr, type.Get()), S_OK);
        const ReaderCase c{mode.index, &MFVideoFormat_NV12, SampleFormat::Nv12, mode.sampleBytes,
                           mode.pitch};
        // The first sample may come at once, before the rate applies.
        ASSERT_TRUE(ReadSample(c));
        using Clock = std::chrono::steady_clock;
        const Clock::time_point begun = Clock::now();
        int read = 0;
        while (Clock::now() - begun < std::chrono::seconds(1)) {
            ASSERT_TRUE(ReadSample(c));
            ++read;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
        EXPECT_LE(read, static_cast<int>(mode.framesPerSecond * seconds) + 2)
            << "in " << seconds << " s";
    }
    reader_ = nullptr;
    held_.clear();
    EXPECT_TRUE(camera_.Close());
    EXPECT_HR(CanUnloadOnceReaderHasLetGo(library_), S_OK);
    EXPECT_TRUE(library_.Unload());
}

}  // namespace
}  // namespace velmora::kest::camera::testing
