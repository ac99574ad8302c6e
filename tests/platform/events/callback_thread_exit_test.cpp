// The callback threads end with the process: exit joins them and releases what they held.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tests/platform/events/test_objects.h"

namespace {

using velmora::kest::ComPtr;
using velmora::kest::testing::RecordingCallback;

// Runs in a child process; a hang at exit fails the test by its timeout, and a leak fails
// it through LeakSanitizer's exit code.
void UseCallbackThreadsThenExit() {
    {
        ComPtr<IMFMediaEventQueue> queue;
        if (FAILED(MFCreateEventQueue(queue.Put())))
            std::exit(2);
        auto callback = RecordingCallback::Create(nullptr, false);
        if (FAILED(queue->BeginGetEvent(callback.Get(), nullptr)) ||
            FAILED(queue->QueueEventParamVar(MEStreamStarted, GUID_NULL, S_OK, nullptr)) ||
            !callback->WaitForInvocations(1))
            std::exit(3);
        callback->TakeLastResult();
        // A request left pending: only the queue's own release lets go of it.
        if (FAILED(queue->BeginGetEvent(callback.Get(), nullptr)))
            std::exit(4);
    }
    std::exit(0);
}

TEST(CallbackThreadExitDeathTest, ExitJoinsTheCallbackThreadsAndLeaksNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(UseCallbackThreadsThenExit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
