// Waits for what another thread does, proven rather than assumed: a condition polled until
// a deadline that only a hung test reaches.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tests/support/hresult.h"

namespace velmora::kest::testing {

inline constexpr std::chrono::seconds kProbeDeadline{30};

template <class Condition>
bool WaitUntil(Condition condition, std::chrono::steady_clock::duration deadline = kProbeDeadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Wine's event queue answers a probe that does not wait as if no reader waited: there a
// waiting reader cannot be seen from outside.
inline bool WaitingReadersAreVisible() {
#ifdef _WIN32
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr;
#else
    return true;
#endif
}

// A reader blocked in GetEvent is the one subscriber of its queue, so a probe that does not
// wait is refused exactly while the reader waits (and finds no event before it does). Event
// queues, streams and sources answer alike. Where the platform cannot show it, the probe
// says so and proves nothing.
template <class EventSource>
::testing::AssertionResult ReaderWaits(EventSource* events) {
    if (!WaitingReadersAreVisible()) {
        std::printf("note: Wine shows no waiting reader; the wait is not proven here\n");
        return ::testing::AssertionSuccess();
    }
    HRESULT last = S_OK;
    WaitUntil([&] {
        ComPtr<IMFMediaEvent> event;
        last = events->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put());
        return last != MF_E_NO_EVENTS_AVAILABLE;
    });
    if (last == MF_E_MULTIPLE_SUBSCRIBERS)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "GetEvent(MF_EVENT_FLAG_NO_WAIT) -> " << HresultText(last)
           << ", expected MF_E_MULTIPLE_SUBSCRIBERS (0xC00D36DA) while a reader waits";
}

}  // namespace velmora::kest::testing
