// What the source and the stream share besides their attributes: the event-generator
// methods, each forwarded to the owner's event queue and refused once the owner is shut
// down, and the IKsControl that has no item at all and is refused likewise. GetEvent holds the
// owner's mutex only while it takes its reference, so a waiting reader holds up no other call.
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

    bool IsShutDown() const {
        std::lock_guard lock(mutex);
        return isShutDown;
    }

    HRESULT QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                       const PROPVARIANT* value) const {
        std::lock_guard lock(mutex);
        if (isShutDown)
            return MF_E_SHUTDOWN;
        return queue->QueueEventParamVar(type, extendedType, status, value);
    }
};

// The IMFMediaEventGenerator part of an owner whose primary interface is `Base`: the owner
// gives it `GuardedEventQueue Events()` and names it a friend.
template <class Owner, class Base>
class MediaEventGenerator : public Base {
  public:
    // What the owner's QueryInterface hands out for this part (platform/com_object.h).
    using Interface = Base;

    HRESULT STDMETHODCALLTYPE GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) override {
        return OwnerEvents().GetEvent(dwFlags, ppEvent);
    }

    HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback* pCallback,
                                            IUnknown* punkState) override {
        return OwnerEvents().BeginGetEvent(pCallback, punkState);
    }

    HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult* pResult,
                                          IMFMediaEvent** ppEvent) override {
        return OwnerEvents().EndGetEvent(pResult, ppEvent);
    }

    HRESULT STDMETHODCALLTYPE QueueEvent(MediaEventType met, REFGUID guidExtendedType,
                                         HRESULT hrStatus, const PROPVARIANT* pvValue) override {
        return OwnerEvents().QueueEvent(met, guidExtendedType, hrStatus, pvValue);
    }

  protected:
    MediaEventGenerator() = default;
    ~MediaEventGenerator() = default;

  private:
    GuardedEventQueue OwnerEvents() { return static_cast<Owner*>(this)->Events(); }
};

// The IKsControl part of an owner that gives `GuardedEventQueue Events()` and names it a
// friend: the camera has no kernel-streaming properties, methods or events and reads nothing
// of a request; once the owner is shut down every request answers MF_E_SHUTDOWN.
template <class Owner>
class NoKsControlItems : public IKsControl {
  public:
    using Interface = IKsControl;

    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY, ULONG, LPVOID, ULONG,
                                         ULONG* BytesReturned) override {
        return Answer(BytesReturned);
    }

    HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD, ULONG, LPVOID, ULONG,
                                       ULONG* BytesReturned) override {
        return Answer(BytesReturned);
    }

    HRESULT STDMETHODCALLTYPE KsEvent(PKSEVENT, ULONG, LPVOID, ULONG,
                                      ULONG* BytesReturned) override {
        return Answer(BytesReturned);
    }

  protected:
    NoKsControlItems() = default;
    ~NoKsControlItems() = default;

  private:
    HRESULT Answer(ULONG* bytesReturned) {
        if (bytesReturned)
            *bytesReturned = 0;
        if (static_cast<Owner*>(this)->Events().IsShutDown())
            return MF_E_SHUTDOWN;
        return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
    }
};

}  // namespace velmora::kest::camera
