// What RequestSample delivers, driven through a producer on the shared channel.
#include <gtest/gtest.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "channel/placeholder_timer.h"
#include "picture/nv12_conversion.h"
#include "picture/placeholder_picture.h"
#include "picture/shrink_two_thirds.h"
#include "picture/yuy2_conversion.h"
#include "pipeline/sample_allocation.h"
#include "pipeline/video_format.h"
#include "producer/frame_producer.h"
#include "tests/pipeline/stream_fixture.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"
#ifndef _WIN32
#include "platform/portable/testing.h"
#endif

namespace velmora::kest::camera {
namespace {

using testing::DrainEventTypes;
using testing::MakeStream;
using testing::NextEvent;
using testing::SampleBytes;
using testing::SampleOf;
using testing::SelectFormat;
using testing::SelectMode;
using testing::StreamParts;

using Picture = std::vector<BYTE>;

// A picture that differs from every other one in every row.
Picture FramePicture(std::uint64_t number) {
    Picture picture(kFrameBytes);
    for (std::size_t i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<BYTE>((i / 4 + number * 37 + (i % 4) * 11) & 0xFF);
    }
    return picture;
}

Picture Nv12Of(const Picture& bgra) {
    Picture nv12(Nv12BufferSize(kFrameWidth, kFrameHeight, kFrameWidth));
    EXPECT_TRUE(
        ConvertBgraToNv12(bgra, kFrameStride, kFrameWidth, kFrameHeight, nv12, kFrameWidth));
    return nv12;
}

Picture PlaceholderPicture() {
    Picture picture(kFrameBytes);
    RenderPlaceholder(picture, kFrameStride, {kFrameWidth, kFrameHeight});
    return picture;
}

class FrameDeliveryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
        testing::RemoveSection(kFrameChannelName);
#ifndef _WIN32
        portable::testing::ResetFaults();  // counts the platform's calls from here on
        portable::testing::UseManualClock(kStartTime);
#endif
        ASSERT_HR(MakeStream(&parts_), S_OK);
        ASSERT_HR(parts_.stream->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
        ASSERT_EQ(DrainEventTypes(Stream()),
                  std::vector<MediaEventType>{static_cast<MediaEventType>(MEStreamStarted)});
        ASSERT_TRUE(producer_.Open());
    }

    void TearDown() override {
#ifndef _WIN32
        portable::testing::ResetFaults();
        portable::testing::UseSystemClock();
        portable::testing::SetExtraPitchOf2DBuffers(0);
#endif
        testing::ShutDownAsTheSourceDoes(parts_.stream.Get());
        testing::RemoveSection(kFrameChannelName);
    }

    KestCameraStream* Stream() const {
        return parts_.stream.Get();
    }

    void Publish(std::uint64_t sequence, const Picture& picture) {
        ASSERT_TRUE(producer_.Publish(sequence, picture, sequence * 10));
    }

    // One request's sample; fails the test when none was queued.
    ComPtr<IMFSample> Request(IUnknown* token = nullptr) {
        EXPECT_HR(Stream()->RequestSample(token), S_OK);
        ComPtr<IMFMediaEvent> event = testing::AnswerOf(Stream());
        EXPECT_TRUE(event) << "no event after RequestSample";
        if (!event)
            return nullptr;
        MediaEventType type = MEUnknown;
        event->GetType(&type);
        EXPECT_EQ(type, static_cast<MediaEventType>(MEMediaSample));
        EXPECT_TRUE(DrainEventTypes(Stream()).empty()) << "one event per request";
        return SampleOf(event.Get());
    }

    Picture RequestPicture() {
        ComPtr<IMFSample> sample = Request();
        return sample ? SampleBytes(sample.Get()) : Picture();
    }

    // A table of requests through formats, new frames, restarts and the placeholder, each
    // sample checked against the picture it must show.
    void ExpectRepeatsToFollowTheStagingFrame();

    static constexpr std::uint64_t kStartTime = 1000000000000ull;  // nanoseconds
    StreamParts parts_;
    FrameProducer producer_;
};

TEST_F(FrameDeliveryTest, PlaceholderRightAfterStart) {
    ASSERT_HR(SelectFormat(parts_, MFVideoFormat_RGB32), S_OK);
    EXPECT_EQ(RequestPicture(), PlaceholderPicture());
}

TEST_F(FrameDeliveryTest, TheNewestOfSeveralFramesIsTaken) {
    ASSERT_HR(SelectFormat(parts_, MFVideoFormat_RGB32), S_OK);
    Publish(1, FramePicture(1));
    Publish(2, FramePicture(2));
    Publish(3, FramePicture(3));  // lands in slot 0
    EXPECT_EQ(RequestPicture(), FramePicture(3));
    // Nothing new: the same picture again.
    EXPECT_EQ(RequestPicture(), FramePicture(3));
}

TEST_F(FrameDeliveryTest, Nv12SampleIsTheConversionOfTheFrame) {
    Publish(7, FramePicture(7));
    ComPtr<IMFSample> sample = Request();
    ASSERT_TRUE(sample);
    Picture bytes = SampleBytes(sample.Get());
    EXPECT_EQ(bytes.size(), 3110400u);
    EXPECT_TRUE(bytes == Nv12Of(FramePicture(7)));
    DWORD total = 0;
    EXPECT_HR(sample->GetTotalLength(&total), S_OK);
    EXPECT_EQ(total, 3110400u);
}

TEST_F(FrameDeliveryTest, Rgb32SampleIsTheFrameItself) {
    ASSERT_HR(SelectFormat(parts_, MFVideoFormat_RGB32), S_OK);
    Publish(4, FramePicture(4));
    ComPtr<IMFSample> sample = Request();
    ASSERT_TRUE(sample);
    Picture bytes = SampleBytes(sample.Get());
    EXPECT_EQ(bytes.size(), 8294400u);
    EXPECT_TRUE(bytes == FramePicture(4));
}

// What a sample of `mode` shows of a full-size BGRA picture: shrunk where the mode is
// smaller (to two thirds by the reference rows, else by libyuv's box filter), then the
// reference conversion, packed.
Picture ExpectedOf(const VideoMode& mode, const Picture& bgra) {
    Picture scaled = bgra;
    const std::uint32_t w = mode.width;
    const std::uint32_t h = mode.height;
    if (w * 3 == kFrameWidth * 2) {
        scaled.assign(std::size_t{w} * h * 4, 0);
        ShrinkTwoThirds_C(
            {bgra.data(), kFrameStride, scaled.data(), std::uint64_t{w} * 4, w, h / 2});
    } else if (w != kFrameWidth) {
        scaled.assign(std::size_t{w} * h * 4, 0);
        EXPECT_EQ(libyuv::ARGBScale(bgra.data(), kFrameStride, kFrameWidth, kFrameHeight,
                                    scaled.data(), static_cast<int>(w * 4), static_cast<int>(w),
                                    static_cast<int>(h), libyuv::kFilterBox),
                  0);
    }
    Picture out(LayoutOf(mode).packedLength);
    switch (mode.format) {
        case SampleFormat::Nv12:
            EXPECT_TRUE(ConvertBgraToNv12(scaled, w * 4, w, h, out, w));
            break;
        case SampleFormat::Yuy2:
            EXPECT_TRUE(ConvertBgraToYuy2Reference(scaled, w * 4, w, h, out, w * 2));
            break;
        case SampleFormat::Rgb32:
            out = scaled;
            break;
    }
    return out;
}

double PsnrOf(const Picture& a, const Picture& b) {
    if (a.size() != b.size() || a.empty())
        return 0;
    double squares = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        squares += d * d;
    }
    if (squares == 0)
        return std::numeric_limits<double>::infinity();
    return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / squares);
}

// A sample of `mode`: its buffer a 2D buffer of the mode's layout at a pitch that holds a
// row, labelled with the mode's frame duration, showing `expected` (exactly at full size,
// within 40 dB where scaled).
void ExpectSampleOf(IMFSample* sample, const VideoMode& mode, const Picture& expected) {
    ASSERT_TRUE(sample);
    const SampleLayout layout = LayoutOf(mode);
    LONGLONG duration = 0;
    EXPECT_HR(sample->GetSampleDuration(&duration), S_OK);
    EXPECT_EQ(duration, 10'000'000 / mode.framesPerSecond);
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_HR(sample->GetBufferByIndex(0, buffer.Put()), S_OK);
    DWORD current = 0;
    EXPECT_HR(buffer->GetCurrentLength(&current), S_OK);
    EXPECT_EQ(current, layout.packedLength);
    {
        ComPtr<IMF2DBuffer> planes;
        ASSERT_HR(buffer->QueryInterface(IID_IMF2DBuffer, planes.PutVoid()), S_OK);
        BYTE* scanline0 = nullptr;
        LONG pitch = 0;
        ASSERT_HR(planes->Lock2D(&scanline0, &pitch), S_OK);
        EXPECT_GE(pitch, static_cast<LONG>(layout.rowBytes));
        planes->Unlock2D();
    }
    const Picture bytes = SampleBytes(sample);
    ASSERT_EQ(bytes.size(), expected.size());
    if (mode.width == kFrameWidth)
        EXPECT_TRUE(bytes == expected);
    else
        EXPECT_GE(PsnrOf(bytes, expected), 40.0);
}

// Switched while the stream runs, every mode shows the next sample's picture in its own
// type: 1080p60 NV12, 720p30 YUY2, 360p30 RGB32 and back first, then each in turn, with a
// new frame and its repeat.
TEST_F(FrameDeliveryTest, EveryModeShowsTheFrameScaledAndConverted) {
    std::vector<std::size_t> order = {0, 11, 13, 0};
    for (std::size_t index = 0; index < kVideoModes.size(); ++index)
        order.push_back(index);
    std::uint64_t sequence = 0;
    for (std::size_t index : order) {
        const VideoMode& mode = kVideoModes[index];
        SCOPED_TRACE(::testing::Message() << "mode " << index);
        ASSERT_HR(SelectMode(parts_, index), S_OK);
        ++sequence;
        const Picture frame = FramePicture(sequence);
        Publish(sequence, frame);
        const Picture expected = ExpectedOf(mode, frame);
        ExpectSampleOf(Request().Get(), mode, expected);
        ExpectSampleOf(Request().Get(), mode, expected);
    }
}

// A flat colour is the same bytes in every mode: each smaller mode's sample is the top left
// of the full-size sample of its format, byte for byte. Near white and black test the range,
// the primaries and (200, 120, 40) the matrix.
TEST_F(FrameDeliveryTest, AFlatColourKeepsItsBytesInEveryMode) {
    struct Colour {
        BYTE r;
        BYTE g;
        BYTE b;
    };
    const Colour colours[] = {{255, 255, 255}, {235, 235, 235}, {0, 0, 0},       {255, 0, 0},
                              {0, 255, 0},     {0, 0, 255},     {128, 128, 128}, {200, 120, 40}};
    // The top left `mode`-sized part of a full-size sample of its format.
    const auto cornerOf = [](const Picture& full, const VideoMode& mode) {
        const SampleLayout from = LayoutOf({kFrameWidth, kFrameHeight, 60, mode.format});
        const SampleLayout to = LayoutOf(mode);
        Picture corner;
        const auto take = [&](std::uint32_t firstRow, std::uint32_t rows) {
            for (std::uint32_t row = 0; row < rows; ++row) {
                const auto start =
                    full.begin() + static_cast<std::ptrdiff_t>((firstRow + row) * from.rowBytes);
                corner.insert(corner.end(), start, start + to.rowBytes);
            }
        };
        take(0, mode.height);
        if (mode.format == SampleFormat::Nv12)
            take(kFrameHeight, mode.height / 2);
        return corner;
    };
    std::uint64_t sequence = 0;
    for (const Colour& colour : colours) {
        Picture frame(kFrameBytes);
        for (std::size_t i = 0; i < frame.size(); i += 4) {
            frame[i] = colour.b;
            frame[i + 1] = colour.g;
            frame[i + 2] = colour.r;
            frame[i + 3] = 255;
        }
        // By format; the full-size modes come first.
        Picture full[3];
        for (std::size_t index = 0; index < kVideoModes.size(); ++index) {
            const VideoMode& mode = kVideoModes[index];
            SCOPED_TRACE(::testing::Message() << "RGB (" << int{colour.r} << ", " << int{colour.g}
                                              << ", " << int{colour.b} << "), mode " << index);
            ASSERT_HR(SelectMode(parts_, index), S_OK);
            // A frame time apart, each answered at once, and published anew for each mode,
            // so that the placeholder's timeout never passes.
            testing::LetAFrameTimePass();
            Publish(++sequence, frame);
            const Picture bytes = RequestPicture();
            Picture& fullOfFormat = full[static_cast<int>(mode.format)];
            if (mode.width == kFrameWidth) {
                if (fullOfFormat.empty())
                    fullOfFormat = bytes;
                EXPECT_TRUE(bytes == fullOfFormat);
                continue;
            }
            ASSERT_FALSE(fullOfFormat.empty());
            const Picture expected = cornerOf(fullOfFormat, mode);
            ASSERT_EQ(bytes.size(), expected.size());
            const auto mismatch = std::mismatch(bytes.begin(), bytes.end(), expected.begin());
            EXPECT_TRUE(mismatch.first == bytes.end())
                << "byte " << (mismatch.first - bytes.begin()) << " is " << int{*mismatch.first}
                << ", full size gives " << int{*mismatch.second};
        }
    }
}

// One frame, no other: whichever mode took it first, every other mode shows it next, each
// mode's kept picture and the frame read again from the channel giving the same picture.
// Each run of requests stays well within the placeholder's timeout, also on a real clock.
TEST_F(FrameDeliveryTest, OneFrameIsShownInEveryModeInTurn) {
    const std::vector<std::vector<std::size_t>> runs = {
        {6, 0, 2}, {13, 1, 11}, {0, 14, 1}, {2, 6, 13}};
    std::uint64_t sequence = 0;
    for (const std::vector<std::size_t>& run : runs) {
        ++sequence;
        const Picture frame = FramePicture(sequence);
        Publish(sequence, frame);
        for (const std::size_t index : run) {
            const VideoMode& mode = kVideoModes[index];
            SCOPED_TRACE(::testing::Message() << "frame " << sequence << ", mode " << index);
            ASSERT_HR(SelectMode(parts_, index), S_OK);
            ExpectSampleOf(Request().Get(), mode, ExpectedOf(mode, frame));
        }
    }
}

TEST_F(FrameDeliveryTest, ThePlaceholderIsScaledLikeAnyFrame) {
    const Picture placeholder = PlaceholderPicture();
    for (std::size_t index = 0; index < kVideoModes.size(); ++index) {
        const VideoMode& mode = kVideoModes[index];
        SCOPED_TRACE(::testing::Message() << "mode " << index);
        ASSERT_HR(Stream()->SetStreamState(MF_STREAM_STATE_STOPPED), S_OK);
        ASSERT_HR(SelectMode(parts_, index), S_OK);
        ASSERT_HR(Stream()->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
        DrainEventTypes(Stream());
        ExpectSampleOf(Request().Get(), mode, ExpectedOf(mode, placeholder));
    }
}

TEST_F(FrameDeliveryTest, FormatFollowsTheCurrentTypeOnEveryRequest) {
    Publish(1, FramePicture(1));
    ASSERT_HR(SelectFormat(parts_, MFVideoFormat_RGB32), S_OK);
    EXPECT_EQ(RequestPicture().size(), 8294400u);
    ASSERT_HR(SelectFormat(parts_, MFVideoFormat_NV12), S_OK);
    Picture nv12 = RequestPicture();
    EXPECT_EQ(nv12.size(), 3110400u);
    EXPECT_TRUE(nv12 == Nv12Of(FramePicture(1)));
}

TEST_F(FrameDeliveryTest, WithoutACurrentTypeTheFirstTypeDecides) {
    testing::ShutDownAsTheSourceDoes(parts_.stream.Get());
    ASSERT_HR(MakeStream(&parts_, false), S_OK);
    ASSERT_HR(Stream()->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
    DrainEventTypes(Stream());
    EXPECT_EQ(RequestPicture().size(), 3110400u);
}

TEST_F(FrameDeliveryTest, AProducerStartingAgainAtOneIsFollowed) {
    ASSERT_HR(SelectFormat(parts_, MFVideoFormat_RGB32), S_OK);
    Publish(500, FramePicture(500));
    EXPECT_EQ(RequestPicture(), FramePicture(500));
    Publish(1, FramePicture(1));
    EXPECT_EQ(RequestPicture(), FramePicture(1));
}

TEST_F(FrameDeliveryTest, TheSameNumberTwiceIsTakenOnce) {
    ASSERT_HR(SelectFormat(parts_, MFVideoFormat_RGB32), S_OK);
    Publish(5, FramePicture(5));
    EXPECT_EQ(RequestPicture(), FramePicture(5));
    Publish(5, FramePicture(6));
    EXPECT_EQ(RequestPicture(), FramePicture(5));
}

TEST_F(FrameDeliveryTest, SampleCarriesTokenDurationAndTime) {
    ComPtr<IMFAttributes> token;
    ASSERT_HR(MFCreateAttributes(token.Put(), 0), S_OK);
    const LONGLONG before = MFGetSystemTime();
    ComPtr<IMFSample> sample = Request(token.Get());
    const LONGLONG after = MFGetSystemTime();
    ASSERT_TRUE(sample);
    ComPtr<IUnknown> carried;
    EXPECT_HR(sample->GetUnknown(MFSampleExtension_Token, IID_IUnknown, carried.PutVoid()), S_OK);
    ComPtr<IUnknown> tokenUnknown;
    ASSERT_HR(token->QueryInterface(IID_IUnknown, tokenUnknown.PutVoid()), S_OK);
    EXPECT_EQ(carried.Get(), tokenUnknown.Get());

    LONGLONG duration = 0;
    EXPECT_HR(sample->GetSampleDuration(&duration), S_OK);
    EXPECT_EQ(duration, 166666);
    LONGLONG time = 0;
    EXPECT_HR(sample->GetSampleTime(&time), S_OK);
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);

    ComPtr<IMFSample> untokened = Request();
    ASSERT_TRUE(untokened);
    EXPECT_HR(untokened->GetUnknown(MFSampleExtension_Token, IID_IUnknown, carried.PutVoid()),
              MF_E_ATTRIBUTENOTFOUND);
}

TEST_F(FrameDeliveryTest, EveryRequestLeavesAHeartbeat) {
    EXPECT_EQ(producer_.ReadHeartbeat(), 0u);
    Request();
    const std::uint64_t first = producer_.ReadHeartbeat();
    EXPECT_NE(first, 0u);
#ifndef _WIN32
    // The performance counter follows the test clock: whole microseconds of it.
    EXPECT_EQ(first, kStartTime / 1000);
    portable::testing::AdvanceClock(testing::kFrameTimeNanoseconds + 2500);
    Request();
    EXPECT_EQ(producer_.ReadHeartbeat(), (kStartTime + testing::kFrameTimeNanoseconds) / 1000 + 2);
#endif
}

// Writes over every byte of the sample's buffer, as a consumer holding it may.
void Scribble(IMFSample* sample) {
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_HR(sample->GetBufferByIndex(0, buffer.Put()), S_OK);
    BYTE* data = nullptr;
    DWORD max = 0;
    ASSERT_HR(buffer->Lock(&data, &max, nullptr), S_OK);
    std::memset(data, 0xE7, max);
    EXPECT_HR(buffer->Unlock(), S_OK);
    EXPECT_HR(buffer->SetCurrentLength(7), S_OK);
}

// What a consumer writes into the buffer it holds reaches no other sample: not the ones made
// while it holds it, nor those made in that very buffer once it has come back.
TEST_F(FrameDeliveryTest, WhatAConsumerWritesIntoItsSampleReachesNoOtherSample) {
    const Picture placeholder = PlaceholderPicture();
    std::uint64_t sequence = 0;
    for (const bool nv12 : {true, false}) {
        SCOPED_TRACE(nv12 ? "NV12" : "RGB32");
        ASSERT_HR(SelectFormat(parts_, nv12 ? MFVideoFormat_NV12 : MFVideoFormat_RGB32), S_OK);
        const Picture placeholderSample = nv12 ? Nv12Of(placeholder) : placeholder;
        for (int frame = 0; frame < 2; ++frame) {
            ++sequence;
            const Picture picture = FramePicture(sequence);
            const Picture expected = nv12 ? Nv12Of(picture) : picture;
            Publish(sequence, picture);
            // The windows target's clock is the system's: once the placeholder's timeout has
            // passed since the frame was taken, the placeholder is what a repeat must show.
            const auto taken = std::chrono::steady_clock::now();
            ComPtr<IMFSample> held = Request();
            ASSERT_TRUE(held);
            EXPECT_TRUE(SampleBytes(held.Get()) == expected);
            Scribble(held.Get());
            EXPECT_TRUE(RequestPicture() == expected) << "while the consumer holds its sample";
            held = nullptr;
            for (int repeat = 0; repeat < 6; ++repeat) {
                ComPtr<IMFSample> next = Request();
                ASSERT_TRUE(next);
                const Picture got = SampleBytes(next.Get());
                const bool timedOut =
                    std::chrono::steady_clock::now() - taken >= std::chrono::milliseconds(250);
                EXPECT_TRUE(got == expected || (timedOut && got == placeholderSample))
                    << "repeat " << repeat;
                Scribble(next.Get());
            }
        }
    }
}

// Consumers on threads of their own hold samples for a while, write over them and give them
// back while requests go on: every sample a consumer reads is whole, whichever buffer it came
// in, and no buffer reaches two holders at once.
// A consumer that holds its samples while it asks for more never sees their bytes change:
// a buffer goes to a new sample only once the one it was in is let go.
TEST_F(FrameDeliveryTest, HeldSamplesKeepTheirBytesWhileRequestsGoOn) {
    std::vector<std::pair<ComPtr<IMFSample>, Picture>> held;
    for (std::uint64_t sequence = 1; sequence <= 8; ++sequence) {
        Publish(sequence, FramePicture(sequence));
        ComPtr<IMFSample> sample = Request();
        ASSERT_TRUE(sample);
        held.emplace_back(sample, SampleBytes(sample.Get()));
        if (sequence % 3 == 0)
            held.erase(held.begin());  // one let go now and then, to be used again
    }
    for (const auto& [sample, bytes] : held)
        EXPECT_TRUE(SampleBytes(sample.Get()) == bytes);
}

TEST_F(FrameDeliveryTest, SamplesGivenBackOnOtherThreadsWhileRequestsGoOn) {
    constexpr int kRequests = 48;
    constexpr int kConsumers = 3;
    std::vector<Picture> expected[2];  // by format: NV12, RGB32
    expected[0].push_back(Nv12Of(PlaceholderPicture()));
    expected[1].push_back(PlaceholderPicture());
    for (std::uint64_t frame = 1; frame <= 4; ++frame) {
        expected[0].push_back(Nv12Of(FramePicture(frame)));
        expected[1].push_back(FramePicture(frame));
    }
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::pair<int, ComPtr<IMFSample>>> handed;
    bool done = false;
    std::atomic<int> wrong{0};
    std::vector<std::thread> consumers;
    for (int c = 0; c < kConsumers; ++c) {
        consumers.emplace_back([&] {
            for (;;) {
                std::pair<int, ComPtr<IMFSample>> item;
                {
                    std::unique_lock lock(mutex);
                    ready.wait(lock, [&] { return done || !handed.empty(); });
                    if (handed.empty())
                        return;
                    item = std::move(handed.front());
                    handed.pop_front();
                }
                const Picture bytes = SampleBytes(item.second.Get());
                const std::vector<Picture>& pictures = expected[item.first];
                if (std::find(pictures.begin(), pictures.end(), bytes) == pictures.end())
                    ++wrong;
                ComPtr<IMFMediaBuffer> buffer;
                BYTE* data = nullptr;
                DWORD max = 0;
                if (SUCCEEDED(item.second->GetBufferByIndex(0, buffer.Put())) &&
                    SUCCEEDED(buffer->Lock(&data, &max, nullptr))) {
                    std::memset(data, 0xE7, max);
                    buffer->Unlock();
                }
            }
        });
    }
    for (int request = 0; request < kRequests; ++request) {
        const bool nv12 = (request / 6) % 2 == 0;
        ASSERT_HR(SelectFormat(parts_, nv12 ? MFVideoFormat_NV12 : MFVideoFormat_RGB32), S_OK);
        if (request % 5 == 0) {
            const std::uint64_t frame = 1 + (request / 5) % 4;
            Publish(100 + request, FramePicture(frame));
        }
        ComPtr<IMFSample> sample = Request();
        ASSERT_TRUE(sample);
        {
            std::lock_guard lock(mutex);
            handed.emplace_back(nv12 ? 0 : 1, std::move(sample));
        }
        ready.notify_one();
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    ready.notify_all();
    for (std::thread& consumer : consumers)
        consumer.join();
    EXPECT_EQ(wrong.load(), 0);
}

// One fill byte throughout the BGRA frame: in NV12, one luma value and one chroma pair.
bool IsUniform(const Picture& picture, bool nv12) {
    if (picture.empty())
        return false;
    if (!nv12) {
        return std::all_of(picture.begin(), picture.end(), [&](BYTE b) { return b == picture[0]; });
    }
    const std::size_t lumaBytes = std::size_t{kFrameWidth} * kFrameHeight;
    for (std::size_t i = 0; i < lumaBytes; ++i) {
        if (picture[i] != picture[0])
            return false;
    }
    for (std::size_t i = lumaBytes; i < picture.size(); ++i) {
        if (picture[i] != picture[lumaBytes + (i - lumaBytes) % 2])
            return false;
    }
    return true;
}

// A producer that keeps rewriting the newest slot, pausing only briefly between frames, so
// that reads keep starting in a pause and being overtaken by the next rewrite. A read that
// fails after such a copy must leave the picture as it was, in either format, also when its
// first copy went straight into the sample, and RGB32 after NV12 reads the frame shown again
// under the same writer: every sample is the placeholder or one whole frame, never a mix of
// two.
TEST_F(FrameDeliveryTest, AFailedReadNeverReachesASample) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the writer races with the copy by design; the cross-process stress "
                    "test covers this under ThreadSanitizer";
#endif
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> published{0};
    std::thread writer([&] {
        std::span<std::uint8_t> section = producer_.MappedBytes();
        auto* header = reinterpret_cast<FrameChannelHeader*>(section.data());
        std::atomic_ref<std::uint64_t> word(header->slots[0].sequenceWord);
        std::atomic_ref<std::uint64_t> latest(header->latestSequence);
        std::uint8_t* slot0 = section.data() + kChannelHeaderBytes;
        std::uint64_t value = word.load();
        // Sequences 3, 6, 9, ... all land in slot 0; each frame is one fill byte throughout.
        for (std::uint64_t sequence = 3; !stop; sequence += 3) {
            word.store(value | 1, std::memory_order_release);
            std::memset(slot0, static_cast<int>(sequence & 0xFF), kFrameBytes);
            value = (value | 1) + 1;
            word.store(value, std::memory_order_release);
            latest.store(sequence, std::memory_order_release);
            published = sequence;
            // Shorter than a copy, so a read that starts here is overtaken.
            const auto pauseEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
            while (std::chrono::steady_clock::now() < pauseEnd) {
            }
        }
    });
    while (published.load() == 0)
        std::this_thread::yield();
    int mixed = 0;
    int whole = 0;
    for (const bool nv12 : {false, true, false}) {
        ASSERT_HR(SelectFormat(parts_, nv12 ? MFVideoFormat_NV12 : MFVideoFormat_RGB32), S_OK);
        const Picture placeholder = nv12 ? Nv12Of(PlaceholderPicture()) : PlaceholderPicture();
        for (int request = 0; request < 40; ++request) {
            Picture picture = RequestPicture();
            ASSERT_EQ(picture.size(), nv12 ? kNv12SampleBytes : kFrameBytes);
            if (picture == placeholder)
                continue;
            ++(IsUniform(picture, nv12) ? whole : mixed);
        }
    }
    stop = true;
    writer.join();
    EXPECT_EQ(mixed, 0) << whole << " whole frames were delivered besides";
}

// A frame taken straight into an NV12 sample is kept only as NV12. When the producer then
// spoils the channel's header, NV12 repeats still show the frame, but another type can read
// no whole frame and shows the placeholder rather than anything older or half read.
TEST_F(FrameDeliveryTest, AFrameThatCanNoLongerBeReadGivesOtherTypesThePlaceholder) {
    Publish(1, FramePicture(1));
    EXPECT_TRUE(RequestPicture() == Nv12Of(FramePicture(1)));
    auto* header = reinterpret_cast<FrameChannelHeader*>(producer_.MappedBytes().data());
    std::atomic_ref<std::uint32_t>(header->magic).store(0, std::memory_order_release);
    EXPECT_TRUE(RequestPicture() == Nv12Of(FramePicture(1)));
    ASSERT_HR(SelectFormat(parts_, MFVideoFormat_RGB32), S_OK);
    EXPECT_TRUE(RequestPicture() == PlaceholderPicture());
    ASSERT_HR(SelectFormat(parts_, MFVideoFormat_NV12), S_OK);
    EXPECT_TRUE(RequestPicture() == Nv12Of(PlaceholderPicture()));
}

#ifndef _WIN32
// The timer's clock is the test clock on the portable target. The frame may come in NV12 and
// be repeated in RGB32, which reads it from the channel again: that is no new frame.
TEST_F(FrameDeliveryTest, TheLastFrameRepeatsUntilTheTimeoutThenThePlaceholder) {
    for (const GUID& first : {MFVideoFormat_RGB32, MFVideoFormat_NV12}) {
        SCOPED_TRACE(first == MFVideoFormat_NV12 ? "taken in NV12" : "taken in RGB32");
        const std::uint64_t sequence = first == MFVideoFormat_NV12 ? 10 : 1;
        ASSERT_HR(SelectFormat(parts_, first), S_OK);
        Publish(sequence, FramePicture(sequence));
        RequestPicture();
        ASSERT_HR(SelectFormat(parts_, MFVideoFormat_RGB32), S_OK);
        portable::testing::AdvanceClock(249999999);
        EXPECT_EQ(RequestPicture(), FramePicture(sequence));
        portable::testing::AdvanceClock(1);
        EXPECT_EQ(RequestPicture(), PlaceholderPicture());
        // A new frame is shown at once and holds the placeholder back again.
        Publish(sequence + 1, FramePicture(sequence + 1));
        EXPECT_EQ(RequestPicture(), FramePicture(sequence + 1));
        portable::testing::AdvanceClock(200000000);
        EXPECT_EQ(RequestPicture(), FramePicture(sequence + 1));
        portable::testing::AdvanceClock(50000000);
    }
}

// A frame is shown only when it was published after the stream started: one a producer left
// in the channel before, however recent, is no sign that the producer still lives. The first
// request waits for a live producer's next frame, up to the placeholder's timeout. Asked of a
// stream just made, as when an app opens the camera, and of one started again.
TEST_F(FrameDeliveryTest, OnlyAFramePublishedAfterTheStartIsShown) {
    enum class Producer { Gone, PublishesBeforeTheRequest, PublishesWhileTheRequestWaits };
    struct Start {
        const char* what;
        bool freshStream;
        std::uint64_t wait;  // ns between the publish before the start and the start
        Producer producer;
    };
    const Start starts[] = {
        {"a new stream, the frame left long ago", true, 15'000'000'000, Producer::Gone},
        {"a new stream, the frame just left", true, 0, Producer::Gone},
        {"a new stream, a live producer", true, 0, Producer::PublishesBeforeTheRequest},
        {"a new stream, a live producer a little later", true, 0,
         Producer::PublishesWhileTheRequestWaits},
        {"a restart, the frame left long ago", false, 15'000'000'000, Producer::Gone},
        {"a restart, a live producer", false, 10'000'000, Producer::PublishesWhileTheRequestWaits},
    };
    constexpr std::uint64_t kTimeout = PlaceholderTimer::kDefaultTimeout;
    constexpr std::uint64_t kFrameTime = testing::kFrameTimeNanoseconds;
    std::uint64_t sequence = 100;
    for (const GUID& format : {MFVideoFormat_RGB32, MFVideoFormat_NV12}) {
        for (const Start& start : starts) {
            SCOPED_TRACE(::testing::Message()
                         << start.what << (format == MFVideoFormat_NV12 ? ", NV12" : ", RGB32"));
            const auto shown = [&](const Picture& picture) {
                return format == MFVideoFormat_NV12 ? Nv12Of(picture) : picture;
            };
            if (start.freshStream) {
                testing::ShutDownAsTheSourceDoes(Stream());
                parts_ = {};
                ASSERT_HR(MakeStream(&parts_), S_OK);
            } else {
                ASSERT_HR(Stream()->SetStreamState(MF_STREAM_STATE_STOPPED), S_OK);
            }
            ASSERT_HR(SelectFormat(parts_, format), S_OK);
            const std::uint64_t left = ++sequence;
            Publish(left, FramePicture(left));
            portable::testing::AdvanceClock(start.wait);
            ASSERT_HR(Stream()->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
            DrainEventTypes(Stream());
            const std::uint64_t next = ++sequence;
            switch (start.producer) {
                case Producer::Gone: {
                    // The first request waits for a newer frame up to the placeholder's
                    // timeout from the start, then shows the placeholder, never the old frame.
                    ASSERT_HR(Stream()->RequestSample(nullptr), S_OK);
                    const std::uint64_t step = 1'000'000;
                    std::uint64_t waited = 0;
                    ComPtr<IMFMediaEvent> event;
                    for (; !event && waited <= kTimeout + 2 * kFrameTime; waited += step) {
                        portable::testing::AdvanceClock(step);
                        ASSERT_TRUE(portable::testing::WaitForCallbacks());
                        event = NextEvent(Stream());
                    }
                    ASSERT_TRUE(event) << "the first request was never answered";
                    EXPECT_GE(waited, kTimeout - kFrameTime) << "the producer was given up early";
                    ComPtr<IMFSample> sample = SampleOf(event.Get());
                    ASSERT_TRUE(sample);
                    EXPECT_TRUE(SampleBytes(sample.Get()) == shown(PlaceholderPicture()))
                        << "the frame left before the start was shown";
                    Publish(next, FramePicture(next));
                    break;
                }
                case Producer::PublishesBeforeTheRequest:
                    Publish(next, FramePicture(next));
                    break;
                case Producer::PublishesWhileTheRequestWaits: {
                    ASSERT_HR(Stream()->RequestSample(nullptr), S_OK);
                    EXPECT_TRUE(DrainEventTypes(Stream()).empty()) << "answered without waiting";
                    Publish(next, FramePicture(next));
                    ComPtr<IMFMediaEvent> event = testing::AnswerOf(Stream());
                    ASSERT_TRUE(event);
                    ComPtr<IMFSample> sample = SampleOf(event.Get());
                    ASSERT_TRUE(sample);
                    EXPECT_TRUE(SampleBytes(sample.Get()) == shown(FramePicture(next)))
                        << "the live producer's frame was not the first sample";
                    break;
                }
            }
            // The producer's next frame is shown at once.
            EXPECT_TRUE(RequestPicture() == shown(FramePicture(next)));
            portable::testing::AdvanceClock(testing::kFrameTimeNanoseconds);
        }
    }
}

// The picture a sample shows follows the staging frame through format changes, the
// placeholder's comings, a new frame and a restart, whatever the request before it made.
void FrameDeliveryTest::ExpectRepeatsToFollowTheStagingFrame() {
    const Picture placeholder = PlaceholderPicture();
    const Picture one = FramePicture(1);
    const Picture two = FramePicture(2);
    struct Step {
        const char* what;
        std::uint64_t publish;  // 0: nothing
        std::uint64_t advance;  // ns before the request
        bool restart;
        bool nv12;
        const Picture* shows;
    };
    const Step steps[] = {
        {"first request", 0, 0, false, true, &placeholder},
        {"nothing new", 0, 0, false, true, &placeholder},
        {"RGB32", 0, 0, false, false, &placeholder},
        {"frame 1 in RGB32", 1, 0, false, false, &one},
        {"NV12 of it", 0, 0, false, true, &one},
        {"NV12 again", 0, 0, false, true, &one},
        {"RGB32 again", 0, 0, false, false, &one},
        {"frame 2 in NV12", 2, 0, false, true, &two},
        {"RGB32 of it", 0, 0, false, false, &two},
        {"NV12 again", 0, 1000, false, true, &two},
        {"placeholder due", 0, 250000000, false, true, &placeholder},
        {"due again", 0, 40000000, false, true, &placeholder},
        {"due again in RGB32", 0, 40000000, false, false, &placeholder},
        {"not due, NV12", 0, 1000, false, true, &placeholder},
        {"frame 1 again", 1, 0, false, true, &one},
        // Past the time the first request waits for a frame newer than the start's.
        {"restarted in NV12", 0, 250000000, true, true, &placeholder},
        {"frame 1 is old", 0, 0, false, true, &placeholder},
        {"frame 2 after the restart", 2, 0, false, true, &two},
        {"placeholder due in RGB32", 0, 250000000, false, false, &placeholder},
        {"NV12 of the placeholder", 0, 1000, false, true, &placeholder},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.restart) {
            ASSERT_HR(Stream()->SetStreamState(MF_STREAM_STATE_STOPPED), S_OK);
            ASSERT_HR(Stream()->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
            DrainEventTypes(Stream());
        }
        if (step.publish != 0)
            Publish(step.publish, *step.shows);
        portable::testing::AdvanceClock(step.advance);
        ASSERT_HR(SelectFormat(parts_, step.nv12 ? MFVideoFormat_NV12 : MFVideoFormat_RGB32), S_OK);
        const Picture expected = step.nv12 ? Nv12Of(*step.shows) : *step.shows;
        EXPECT_TRUE(RequestPicture() == expected);
    }
}

TEST_F(FrameDeliveryTest, RepeatsFollowTheStagingFrameThroughFormatsAndThePlaceholder) {
    ExpectRepeatsToFollowTheStagingFrame();
}

// A platform may pad a 2D buffer's rows: every way a picture reaches a sample honours the
// pitch, and the packed picture a consumer reads is the same.
TEST_F(FrameDeliveryTest, PaddedRowsCarryTheSamePictures) {
    portable::testing::SetExtraPitchOf2DBuffers(64);
    ExpectRepeatsToFollowTheStagingFrame();
    ComPtr<IMFSample> sample = Request();
    ASSERT_TRUE(sample);
    ComPtr<IMFMediaBuffer> buffer;
    ASSERT_HR(sample->GetBufferByIndex(0, buffer.Put()), S_OK);
    ComPtr<IMF2DBuffer> planes;
    ASSERT_HR(buffer->QueryInterface(IID_IMF2DBuffer, planes.PutVoid()), S_OK);
    BOOL packed = TRUE;
    EXPECT_HR(planes->IsContiguousFormat(&packed), S_OK);
    EXPECT_FALSE(packed);
}

TEST_F(FrameDeliveryTest, SampleTimeIsTheSystemTimeOfTheRequest) {
    portable::testing::SetClock(kStartTime + 12345600);
    ComPtr<IMFSample> sample = Request();
    ASSERT_TRUE(sample);
    LONGLONG time = 0;
    EXPECT_HR(sample->GetSampleTime(&time), S_OK);
    EXPECT_EQ(time, static_cast<LONGLONG>((kStartTime + 12345600) / 100));
}

// Each failure of a platform call while preparing, building or queuing the sample, in both
// formats: its code comes back, nothing is queued, and the frame taken counts as taken.
TEST_F(FrameDeliveryTest, FailuresAroundTheFrameStepQueueNothing) {
    struct Case {
        const char* operation;
        HRESULT injected;
        HRESULT expected;
        bool withToken;
    };
    const Case cases[] = {
        {"IMFStreamDescriptor::GetMediaTypeHandler", E_ACCESSDENIED, E_ACCESSDENIED, false},
        {"IMFAttributes::GetGUID", E_ACCESSDENIED, E_ACCESSDENIED, false},
        {"IMFVideoSampleAllocator::AllocateSample", E_OUTOFMEMORY, E_OUTOFMEMORY, false},
        {"IMF2DBuffer2::Lock2DSize", E_ACCESSDENIED, E_ACCESSDENIED, false},
        {"IMFAttributes::SetUnknown", E_OUTOFMEMORY, E_OUTOFMEMORY, true},
        {"IMFMediaEventQueue::QueueEventParamUnk", MF_E_SHUTDOWN, MF_E_SHUTDOWN, false},
    };
    ComPtr<IMFAttributes> token;
    ASSERT_HR(MFCreateAttributes(token.Put(), 0), S_OK);
    std::uint64_t sequence = 10;
    for (const bool nv12 : {false, true}) {
        ASSERT_HR(SelectFormat(parts_, nv12 ? MFVideoFormat_NV12 : MFVideoFormat_RGB32), S_OK);
        const Picture placeholder = nv12 ? Nv12Of(PlaceholderPicture()) : PlaceholderPicture();
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.operation << (nv12 ? " NV12" : " RGB32"));
            ++sequence;
            Publish(sequence, FramePicture(sequence));
            // At the rate, so that the request is answered, and fails, within its call.
            portable::testing::AdvanceClock(testing::kFrameTimeNanoseconds);
            portable::testing::FailCall(c.operation, 1, c.injected);
            EXPECT_HR(Stream()->RequestSample(c.withToken ? token.Get() : nullptr), c.expected);
            portable::testing::ResetFaults();
            EXPECT_TRUE(DrainEventTypes(Stream()).empty());
            // Taken in the failed request: the next one shows it as the staging frame.
            const Picture frame = FramePicture(sequence);
            EXPECT_TRUE(RequestPicture() == (nv12 ? Nv12Of(frame) : frame));
            // And 250 ms on, the placeholder is due rather than the frame being taken again.
            portable::testing::AdvanceClock(250000000);
            EXPECT_TRUE(RequestPicture() == placeholder);
        }
    }
}

// Every sample comes from the stream's own pool of the platform's, made once at the start:
// a 2D buffer at the pitch of its format. A consumer that lets each sample go before the
// next request has the platform make no sample or buffer after the pool's first ones, and
// a change of format initializes the pool again.
TEST_F(FrameDeliveryTest, SamplesComeFromTheStreamsOwnPoolOfThePlatforms) {
    EXPECT_EQ(portable::testing::CallCount("MFCreateVideoSampleAllocatorEx"), 1u);
    std::uint64_t sequence = 0;
    for (const bool nv12 : {true, false}) {
        SCOPED_TRACE(nv12 ? "NV12" : "RGB32");
        ASSERT_HR(SelectFormat(parts_, nv12 ? MFVideoFormat_NV12 : MFVideoFormat_RGB32), S_OK);
        const unsigned initialized =
            portable::testing::CallCount("IMFVideoSampleAllocatorEx::InitializeSampleAllocatorEx");
        const unsigned allocated =
            portable::testing::CallCount("IMFVideoSampleAllocator::AllocateSample");
        const unsigned buffers = portable::testing::CallCount("MFCreate2DMediaBuffer");
        for (int i = 0; i < 3; ++i) {
            ++sequence;
            Publish(sequence, FramePicture(sequence));
            ComPtr<IMFSample> sample = Request();
            ASSERT_TRUE(sample);
            ComPtr<IMFMediaBuffer> buffer;
            ASSERT_HR(sample->GetBufferByIndex(0, buffer.Put()), S_OK);
            ComPtr<IMF2DBuffer2> planes;
            ASSERT_HR(buffer->QueryInterface(IID_IMF2DBuffer2, planes.PutVoid()), S_OK);
            BYTE* scanline0 = nullptr;
            BYTE* start = nullptr;
            LONG pitch = 0;
            DWORD length = 0;
            ASSERT_HR(
                planes->Lock2DSize(MF2DBuffer_LockFlags_Read, &scanline0, &pitch, &start, &length),
                S_OK);
            EXPECT_EQ(pitch, nv12 ? LONG{kNv12Stride} : LONG{kStagingStride});
            planes->Unlock2D();
            DWORD current = 0;
            EXPECT_HR(buffer->GetCurrentLength(&current), S_OK);
            EXPECT_EQ(current, nv12 ? kNv12SampleBytes : kStagingFrameBytes);
        }
        // The NV12 pool was made at the start; RGB32's when the format changed, before its
        // first request.
        EXPECT_EQ(
            portable::testing::CallCount("IMFVideoSampleAllocatorEx::InitializeSampleAllocatorEx"),
            initialized + (nv12 ? 0u : 1u));
        EXPECT_EQ(portable::testing::CallCount("IMFVideoSampleAllocator::AllocateSample"),
                  allocated + 3);
        EXPECT_EQ(portable::testing::CallCount("MFCreate2DMediaBuffer"),
                  buffers + (nv12 ? 0u : SampleAllocation::kInitialSamples));
    }
    EXPECT_EQ(portable::testing::CallCount("MFCreateVideoSampleAllocatorEx"), 1u);
}

// With every sample of the pool held, each further request makes a plain sample of the
// platform's around a 2D buffer of its own, and a failure of either fails that request
// alone, queuing nothing.
TEST_F(FrameDeliveryTest, TheFallbackSampleIsThePlatformsAndItsFailuresQueueNothing) {
    std::vector<ComPtr<IMFSample>> held;
    for (DWORD i = 0; i < SampleAllocation::kMaximumSamples; ++i)
        held.push_back(Request());
    const unsigned samples = portable::testing::CallCount("MFCreateSample");
    const unsigned buffers = portable::testing::CallCount("MFCreate2DMediaBuffer");
    Publish(1, FramePicture(1));
    ComPtr<IMFSample> extra = Request();
    ASSERT_TRUE(extra);
    EXPECT_TRUE(SampleBytes(extra.Get()) == Nv12Of(FramePicture(1)));
    EXPECT_EQ(portable::testing::CallCount("MFCreateSample"), samples + 1);
    EXPECT_EQ(portable::testing::CallCount("MFCreate2DMediaBuffer"), buffers + 1);
    std::uint64_t sequence = 1;
    for (const char* operation :
         {"MFCreateSample", "MFCreate2DMediaBuffer", "IMFSample::AddBuffer"}) {
        SCOPED_TRACE(operation);
        ++sequence;
        Publish(sequence, FramePicture(sequence));
        portable::testing::AdvanceClock(testing::kFrameTimeNanoseconds);
        portable::testing::FailCall(operation, 1, E_OUTOFMEMORY);
        EXPECT_HR(Stream()->RequestSample(nullptr), E_OUTOFMEMORY);
        portable::testing::ResetFaults();
        EXPECT_TRUE(DrainEventTypes(Stream()).empty());
        // Taken in the failed request: the next one shows it.
        EXPECT_TRUE(RequestPicture() == Nv12Of(FramePicture(sequence)));
    }
}

// An allocator that cannot be made or initialized at the start fails only the requests that
// find it so: each tries again, and the first that succeeds delivers.
TEST_F(FrameDeliveryTest, AnAllocatorThatFailedAtTheStartIsTriedAgainByEachRequest) {
    for (const char* operation : {"MFCreateVideoSampleAllocatorEx",
                                  "IMFVideoSampleAllocatorEx::InitializeSampleAllocatorEx"}) {
        SCOPED_TRACE(operation);
        testing::ShutDownAsTheSourceDoes(parts_.stream.Get());
        ASSERT_HR(MakeStream(&parts_), S_OK);
        portable::testing::ResetFaults();
        portable::testing::FailCall(operation, 1, E_OUTOFMEMORY);
        ASSERT_HR(parts_.stream->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
        EXPECT_EQ(portable::testing::CallCount(operation), 1u);
        DrainEventTypes(Stream());
        portable::testing::ResetFaults();
        portable::testing::FailCall(operation, 1, E_OUTOFMEMORY);
        portable::testing::AdvanceClock(testing::kFrameTimeNanoseconds);
        EXPECT_HR(Stream()->RequestSample(nullptr), E_OUTOFMEMORY);
        EXPECT_TRUE(DrainEventTypes(Stream()).empty());
        portable::testing::ResetFaults();
        EXPECT_TRUE(RequestPicture() == Nv12Of(PlaceholderPicture()));
    }
}

TEST_F(FrameDeliveryTest, NoMediaTypeAtAllIsAnInvalidMediaType) {
    portable::testing::FailCall("IMFMediaTypeHandler::GetCurrentMediaType", 1, E_FAIL);
    portable::testing::FailCall("IMFMediaTypeHandler::GetMediaTypeByIndex", 1, E_FAIL);
    EXPECT_HR(Stream()->RequestSample(nullptr), MF_E_INVALIDMEDIATYPE);
    EXPECT_TRUE(DrainEventTypes(Stream()).empty());
}

TEST_F(FrameDeliveryTest, AnUnopenableChannelShowsThePlaceholderWithoutAHeartbeat) {
    testing::ShutDownAsTheSourceDoes(parts_.stream.Get());
    ASSERT_HR(MakeStream(&parts_), S_OK);
    ASSERT_HR(SelectFormat(parts_, MFVideoFormat_RGB32), S_OK);
    // Unopenable at the start and at the first request.
    portable::testing::FailCall("MapViewOfFile", 1, E_ACCESSDENIED);
    portable::testing::FailCall("MapViewOfFile", 1, E_ACCESSDENIED);
    ASSERT_HR(Stream()->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
    DrainEventTypes(Stream());
    Publish(1, FramePicture(1));
    EXPECT_EQ(RequestPicture(), PlaceholderPicture());
    EXPECT_EQ(producer_.ReadHeartbeat(), 0u);
    // The next request tries again.
    EXPECT_EQ(RequestPicture(), FramePicture(1));
    EXPECT_NE(producer_.ReadHeartbeat(), 0u);
}
#endif

}  // namespace
}  // namespace velmora::kest::camera
