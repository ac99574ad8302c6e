// Growing the stream's picture buffers can fail for lack of memory: the call then answers
// E_OUTOFMEMORY and the stream stays usable. This program replaces operator new so that
// a test can refuse the large allocations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "channel/frame_channel_layout.h"
#include "tests/channel/object_names.h"
#include "tests/pipeline/stream_fixture.h"
#include "tests/support/hresult.h"

namespace {

// Allocations of at least this many bytes fail while armed: the stream's picture buffers.
std::atomic<std::size_t> refuseFrom{0};

void* Allocate(std::size_t size) {
    const std::size_t limit = refuseFrom.load(std::memory_order_relaxed);
    if (limit != 0 && size >= limit)
        return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* memory = Allocate(size))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace velmora::kest::camera {
namespace {

using testing::DrainEventTypes;
using testing::MakeStream;
using testing::SelectFormat;
using testing::StreamParts;

class StreamMemoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
        ASSERT_HR(MakeStream(&parts), S_OK);
    }
    void TearDown() override {
        refuseFrom = 0;
        testing::ShutDownAsTheSourceDoes(parts.stream.Get());
        testing::RemoveSection(kFrameChannelName);
    }
    KestCameraStream* Stream() const { return parts.stream.Get(); }
    StreamParts parts;
};

TEST_F(StreamMemoryTest, AStartWithoutMemoryStaysStoppedAndCanBeRetried) {
    refuseFrom = kFrameBytes;
    EXPECT_HR(Stream()->SetStreamState(MF_STREAM_STATE_RUNNING), E_OUTOFMEMORY);
    refuseFrom = 0;
    EXPECT_TRUE(DrainEventTypes(Stream()).empty());
    MF_STREAM_STATE state{};
    EXPECT_HR(Stream()->GetStreamState(&state), S_OK);
    EXPECT_EQ(state, MF_STREAM_STATE_STOPPED);
    EXPECT_HR(Stream()->RequestSample(nullptr), MF_E_INVALIDREQUEST);

    EXPECT_HR(Stream()->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
    EXPECT_EQ(DrainEventTypes(Stream()),
              std::vector<MediaEventType>{static_cast<MediaEventType>(MEStreamStarted)});
}

TEST_F(StreamMemoryTest, ARequestWithoutMemoryForItsPictureQueuesNothing) {
    ASSERT_HR(Stream()->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
    DrainEventTypes(Stream());
    // NV12 first, so the RGB32 picture needs a larger output buffer.
    ASSERT_HR(Stream()->RequestSample(nullptr), S_OK);
    DrainEventTypes(Stream());
    ASSERT_HR(SelectFormat(parts, MFVideoFormat_RGB32), S_OK);
    refuseFrom = kFrameBytes;
    EXPECT_HR(Stream()->RequestSample(nullptr), E_OUTOFMEMORY);
    refuseFrom = 0;
    EXPECT_TRUE(DrainEventTypes(Stream()).empty());
    EXPECT_HR(Stream()->RequestSample(nullptr), S_OK);
    EXPECT_EQ(DrainEventTypes(Stream()).size(), 1u);
}

}  // namespace
}  // namespace velmora::kest::camera
