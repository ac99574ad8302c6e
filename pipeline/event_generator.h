// The event-generator methods that the source and the stream share: each forwards to its
// owner's event queue, refusing once the owner is shut down. GetEvent holds the owner's
// mutex only while it takes its reference, so a waiting reader holds up no other call.
#pragma once

#include <mutex>

#include "platform/api.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera {

struct GuardedEventQueue {
    std::mutex& mutex;
    const bool& isShutDown;
    const ComPtr<IMFMediaEventQueue>& queue;

    HRESULT GetEvent(DWORD flags, IMFMediaEvent** event) const {
        ComPtr<IMFMediaEventQueue> held;
        {
            std::lock_guard lock(mutex);
            if (isShutDown)
                return MF_E_SHUTDOWN;
            held = queue;
        }
        return held->GetEvent(flags, event);
    }

    HRESULT BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) const {
        std::lock_guard lock(mutex);
        if (isShutDown)
            return MF_E_SHUTDOWN;
        return queue->BeginGetEvent(callback, state);
    }

    HRESULT EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) const {
        std::lock_guard lock(mutex);
        if (isShutDown)
            return MF_E_SHUTDOWN;
        return queue->EndGetEvent(result, event);
    }

    HRESULT QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                       const PROPVARIANT* value) const {
        std::lock_guard lock(mutex);
        if (isShutDown)
            return MF_E_SHUTDOWN;
        return queue->QueueEventParamVar(type, extendedType, status, value);
    }
};

// The answer of the source's and the stream's IKsControl to every request: no such
// property, method or event.
inline HRESULT AnswerNoKsItem(ULONG* bytesReturned) {
    if (bytesReturned)
        *bytesReturned = 0;
    return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
}

}  // namespace velmora::kest::camera
