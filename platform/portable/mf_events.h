// Media events, the generators that hand them out and the queue behind a generator.
#pragma once

#include "platform/portable/com.h"
#include "platform/portable/mf_async.h"
#include "platform/portable/mf_attributes.h"
#include "platform/portable/propvariant.h"

using MediaEventType = DWORD;

// The numbers are those of Media Foundation on Windows and must not be renumbered. The fixed
// underlying type lets the constants be passed as a MediaEventType without a cast.
enum : MediaEventType {
    MEUnknown = 0,
    MEError = 1,
    MEExtendedType = 2,
    MENonFatalError = 3,
    MESourceUnknown = 200,
    MESourceStarted = 201,
    MEStreamStarted = 202,
    MESourceSeeked = 203,
    MEStreamSeeked = 204,
    MENewStream = 205,
    MEUpdatedStream = 206,
    MESourceStopped = 207,
    MEStreamStopped = 208,
    MESourcePaused = 209,
    MEStreamPaused = 210,
    MEEndOfPresentation = 211,
    MEEndOfStream = 212,
    MEMediaSample = 213,
    MEStreamTick = 214,
    MEStreamThinMode = 215,
    MEStreamFormatChanged = 216,
    MESourceRateChanged = 217,
    MEEndOfPresentationSegment = 218,
    MESourceCharacteristicsChanged = 219,
    MESourceRateChangeRequested = 220,
    MESourceMetadataChanged = 221,
    MESequencerSourceTopologyUpdated = 222,
};

// GetEvent returns MF_E_NO_EVENTS_AVAILABLE at once instead of waiting.
constexpr DWORD MF_EVENT_FLAG_NO_WAIT = 0x00000001;

// As in any COM interface, the order of declaration fixes the vtable slots, here after those of
// IMFAttributes. Reordering or inserting methods breaks callers that were built earlier.
struct IMFMediaEvent : public IMFAttributes {
    virtual HRESULT STDMETHODCALLTYPE GetType(MediaEventType* pmet) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetExtendedType(GUID* pguidExtendedType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStatus(HRESULT* phrStatus) = 0;
    // The value comes back as a copy, so the caller releases it with PropVariantClear.
    virtual HRESULT STDMETHODCALLTYPE GetValue(PROPVARIANT* pvValue) = 0;
};

// What an event source shows to its clients. The three reading methods have the same signatures as
// those of IMFMediaEventQueue, so an implementation can pass them straight on to a queue.
struct IMFMediaEventGenerator : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback* pCallback,
                                                    IUnknown* punkState) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult* pResult,
                                                  IMFMediaEvent** ppEvent) = 0;
    // Takes the parts of an event, with the parameters of the queue's QueueEventParamVar; the
    // queue's own QueueEvent takes a finished event instead.
    virtual HRESULT STDMETHODCALLTYPE QueueEvent(MediaEventType met, REFGUID guidExtendedType,
                                                 HRESULT hrStatus, const PROPVARIANT* pvValue) = 0;
};

struct IMFMediaEventQueue : public IUnknown {
    // Without MF_EVENT_FLAG_NO_WAIT the call blocks until an event arrives or the queue is shut
    // down.
    virtual HRESULT STDMETHODCALLTYPE GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback* pCallback,
                                                    IUnknown* punkState) = 0;
    // Must be given the result that the callback received, and is what removes the event from the
    // queue.
    virtual HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult* pResult,
                                                  IMFMediaEvent** ppEvent) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueueEvent(IMFMediaEvent* pEvent) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueueEventParamVar(MediaEventType met,
                                                         REFGUID guidExtendedType, HRESULT hrStatus,
                                                         const PROPVARIANT* pvValue) = 0;
    // Spares the caller from wrapping an interface pointer in a PROPVARIANT; the event carries it
    // as VT_UNKNOWN.
    virtual HRESULT STDMETHODCALLTYPE QueueEventParamUnk(MediaEventType met,
                                                         REFGUID guidExtendedType, HRESULT hrStatus,
                                                         IUnknown* pUnk) = 0;
    // Cannot be undone. Owners call it to free a blocked reader and to make the queue let go of a
    // subscriber's callback.
    virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;
};

inline constexpr IID IID_IMFMediaEvent = {
    0xdf598932, 0xf10c, 0x4e39, {0xbb, 0xa2, 0xc3, 0x08, 0xf1, 0x01, 0xda, 0xa3}};
inline constexpr IID IID_IMFMediaEventGenerator = {
    0x2cd0bd52, 0xbcd5, 0x4b89, {0xb6, 0x2c, 0xea, 0xdc, 0x0c, 0x03, 0x1e, 0x7d}};
inline constexpr IID IID_IMFMediaEventQueue = {
    0x36f846fc, 0x2256, 0x48b6, {0xb5, 0x8e, 0xe2, 0xb6, 0x38, 0x31, 0x65, 0x81}};

extern "C" {
// A null pvValue is allowed and gives an event without a value.
HRESULT MFCreateMediaEvent(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                           const PROPVARIANT* pvValue, IMFMediaEvent** ppEvent);
HRESULT MFCreateEventQueue(IMFMediaEventQueue** ppMediaEventQueue);
}
