// While one thread is inside a request whose sample is being made, the stream's event methods
// and GetStreamState answer at once: a consumer's event thread never waits for a conversion.
// The sample hook holds the request until the test lets it go; every wait is bounded, and a
// hold that had to end by its own deadline means some call waited for it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "channel/frame_channel_layout.h"
#include "pipeline/stream_clocks.h"
#include "platform/com_object.h"
#include "tests/pipeline/stream_fixture.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"

namespace velmora::kest::camera {
namespace {

using testing::DrainEventTypes;
using testing::MakeStream;
using testing::NextEvent;
using testing::StreamParts;

constexpr auto kDeadline = std::chrono::seconds(20);

// The state the hook and the test share; the hook is a plain function.
struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool released = false;
    bool endedByDeadline = false;
};
Hold hold;

void HoldTheSample() {
    std::unique_lock lock(hold.mutex);
    hold.inside = true;
    hold.changed.notify_all();
    if (!hold.changed.wait_for(lock, kDeadline, [] { return hold.released; }))
        hold.endedByDeadline = true;
}

// Keeps the result of its one invocation for the test to end.
class KeptResult final
    : public ComObject<KeptResult,
                       Implements<IMFAsyncCallback, IID_IUnknown, IID_IMFAsyncCallback>> {
  public:
    HRESULT STDMETHODCALLTYPE GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult* result) override {
        std::lock_guard lock(mutex_);
        result_ = ComPtr<IMFAsyncResult>(result);
        changed_.notify_all();
        return S_OK;
    }
    ComPtr<IMFAsyncResult> Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kDeadline, [this] { return static_cast<bool>(result_); });
        return std::move(result_);
    }

  private:
    friend ComObject;
    ~KeptResult() = default;
    std::mutex mutex_;
    std::condition_variable changed_;
    ComPtr<IMFAsyncResult> result_;
};

class EventsDuringSampleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
        testing::RemoveSection(kFrameChannelName);
        ASSERT_HR(MakeStream(&parts_), S_OK);
        ASSERT_HR(parts_.stream->SetStreamState(MF_STREAM_STATE_RUNNING), S_OK);
        DrainEventTypes(parts_.stream.Get());
        sampleWorkHook = HoldTheSample;
    }
    void TearDown() override {
        Release();
        if (requester_.joinable())
            requester_.join();
        sampleWorkHook = nullptr;
        testing::ShutDownAsTheSourceDoes(parts_.stream.Get());
        parts_ = {};
        testing::RemoveSection(kFrameChannelName);
    }
    void Release() {
        std::lock_guard lock(hold.mutex);
        hold.released = true;
        hold.changed.notify_all();
    }
    bool WaitUntilInside() {
        std::unique_lock lock(hold.mutex);
        return hold.changed.wait_for(lock, kDeadline, [] { return hold.inside; });
    }

    StreamParts parts_;
    std::thread requester_;
};

TEST_F(EventsDuringSampleTest, EventMethodsAndTheStateAnswerWhileASampleIsMade) {
    KestCameraStream* stream = parts_.stream.Get();
    hold.inside = hold.released = hold.endedByDeadline = false;
    HRESULT requested = E_FAIL;
    requester_ = std::thread([&] { requested = stream->RequestSample(nullptr); });
    ASSERT_TRUE(WaitUntilInside()) << "the request never reached its sample";

    ComPtr<IMFMediaEvent> event;
    EXPECT_HR(stream->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put()), MF_E_NO_EVENTS_AVAILABLE);
    MF_STREAM_STATE state = MF_STREAM_STATE_STOPPED;
    EXPECT_HR(stream->GetStreamState(&state), S_OK);
    EXPECT_EQ(state, MF_STREAM_STATE_RUNNING);
    EXPECT_HR(stream->QueueEvent(MEStreamTick, GUID_NULL, S_OK, nullptr), S_OK);
    event = NextEvent(stream);
    ASSERT_TRUE(event) << "the queued event did not come back";
    MediaEventType type = MEUnknown;
    EXPECT_HR(event->GetType(&type), S_OK);
    EXPECT_EQ(type, static_cast<MediaEventType>(MEStreamTick));
    auto callback = ComPtr<KeptResult>::Adopt(new KeptResult());
    EXPECT_HR(stream->BeginGetEvent(callback.Get(), nullptr), S_OK);
    {
        std::lock_guard lock(hold.mutex);
        EXPECT_FALSE(hold.endedByDeadline) << "a call waited for the sample being made";
    }

    // Let go, the request ends with its sample, which the waiting reader gets.
    Release();
    requester_.join();
    EXPECT_HR(requested, S_OK);
    ComPtr<IMFAsyncResult> result = callback->Wait();
    ASSERT_TRUE(result) << "the reader never got the sample";
    event = nullptr;
    ASSERT_HR(stream->EndGetEvent(result.Get(), event.Put()), S_OK);
    EXPECT_HR(event->GetType(&type), S_OK);
    EXPECT_EQ(type, static_cast<MediaEventType>(MEMediaSample));
}

}  // namespace
}  // namespace velmora::kest::camera
