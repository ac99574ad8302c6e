// The layer's callback threads: asynchronous callbacks run here, never on the stack of the
// call that completed them, so no caller's lock is held while a callback runs.
#pragma once

#include <list>

#include "platform/com_ptr.h"
#include "platform/portable/mf_async.h"

namespace velmora::kest::portable {

// One callback invocation, fully allocated up front: once made, dispatching it cannot
// fail, so a completion is never lost to a late allocation failure.
class PendingCallback {
  public:
    PendingCallback() = default;
    PendingCallback(PendingCallback&&) noexcept = default;
    PendingCallback& operator=(PendingCallback&&) noexcept = default;
    PendingCallback(const PendingCallback&) = delete;
    PendingCallback& operator=(const PendingCallback&) = delete;

    // Prepares `callback->Invoke(result)` and makes sure a callback thread runs;
    // "MFPutWorkItem" for fault injection.
    static HRESULT Create(IMFAsyncCallback* callback, IMFAsyncResult* result,
                          PendingCallback* pending);

    explicit operator bool() const { return !node_.empty(); }
    IMFAsyncResult* Result() const;

    struct Work {
        ComPtr<IMFAsyncCallback> callback;
        ComPtr<IMFAsyncResult> result;
    };

  private:
    friend void DispatchCallback(PendingCallback&& pending);
    std::list<Work> node_;
};

// Makes the callback threads' owner now, so that an owner made after it, which hands it
// work, is destroyed before it.
void MakeCallbackThreads();

// Hands the invocation to a callback thread; does nothing for an empty one.
void DispatchCallback(PendingCallback&& pending);

}  // namespace velmora::kest::portable
