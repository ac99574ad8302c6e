// Work items that run after a delay, on the layer's callback threads. Their timers follow
// the layer's one clock, so under a test's manual clock an item comes due when the test
// moves the clock past its time.
#pragma once

#include <chrono>

#include "platform/portable/mf_async.h"
#include "platform/portable/win32_types.h"

using MFWORKITEM_KEY = UINT64;

extern "C" {
// `Timeout` in milliseconds, negative as the platform asks: the item runs -Timeout ms from
// now; any other value makes it due at once. "MFScheduleWorkItem" for fault injection.
HRESULT MFScheduleWorkItem(IMFAsyncCallback* pCallback, IUnknown* pState, INT64 Timeout,
                           MFWORKITEM_KEY* pKey);
// Drops an item that has not started: it never runs, and its callback and state are let go
// before the call returns. MF_E_NOT_FOUND for an item that ran, started or never was.
HRESULT MFCancelWorkItem(MFWORKITEM_KEY Key);
}

namespace velmora::kest::portable {

// The manual clock moved or was switched: items it made due go to the callback threads.
void WakeScheduledWork();
// True once no item is due that has not been handed to a callback thread, within `timeout`.
bool WaitUntilDueWorkDispatched(std::chrono::milliseconds timeout);

}  // namespace velmora::kest::portable
