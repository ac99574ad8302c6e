// The interfaces a media source and its streams implement, and the activation, service and
// kernel-streaming interfaces that go with them. The layer declares them; the camera
// implements them.
#pragma once

#include "platform/portable/com.h"
#include "platform/portable/mf_attributes.h"
#include "platform/portable/mf_descriptors.h"
#include "platform/portable/mf_events.h"
#include "platform/portable/propvariant.h"

// Each value is a separate bit, so a source reports several at once through GetCharacteristics:
// live and able to pause is 0x1 | 0x4 = 0x5. Test them with a mask, not with equality.
enum MFMEDIASOURCE_CHARACTERISTICS {
    MFMEDIASOURCE_IS_LIVE = 0x1,
    MFMEDIASOURCE_CAN_SEEK = 0x2,
    MFMEDIASOURCE_CAN_PAUSE = 0x4,
    MFMEDIASOURCE_HAS_SLOW_SEEK = 0x8,
    MFMEDIASOURCE_HAS_MULTIPLE_PRESENTATIONS = 0x10,
    MFMEDIASOURCE_CAN_SKIPFORWARD = 0x20,
    MFMEDIASOURCE_CAN_SKIPBACKWARD = 0x40,
    MFMEDIASOURCE_DOES_NOT_USE_NETWORK = 0x80,
};

// Unlike the characteristics above, these are exclusive values and not bits; a stream is in one
// state at a time.
enum MF_STREAM_STATE {
    MF_STREAM_STATE_STOPPED = 0,
    MF_STREAM_STATE_PAUSED = 1,
    MF_STREAM_STATE_RUNNING = 2,
};

// Providing an allocator is the zero value, so a zeroed variable already reads as
// UsesProvidedAllocator.
enum MFSampleAllocatorUsage {
    MFSampleAllocatorUsage_UsesProvidedAllocator = 0,
    MFSampleAllocatorUsage_UsesCustomAllocator = 1,
    MFSampleAllocatorUsage_DoesNotAllocate = 2,
};

// The order of the virtual methods fixes their vtable slots, here after those of the event
// generator. Adding or moving one shifts the slots for everything built against the old order.
struct IMFMediaSource : public IMFMediaEventGenerator {
    virtual HRESULT STDMETHODCALLTYPE GetCharacteristics(DWORD* pdwCharacteristics) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    CreatePresentationDescriptor(IMFPresentationDescriptor** ppPresentationDescriptor) = 0;
    // Start, like Stop and Pause, is asynchronous in Media Foundation: the HRESULT covers the
    // request, and the outcome arrives as an event from the generator this interface extends. The
    // start position is a PROPVARIANT because its type depends on the time format.
    virtual HRESULT STDMETHODCALLTYPE Start(IMFPresentationDescriptor* pPresentationDescriptor,
                                            const GUID* pguidTimeFormat,
                                            const PROPVARIANT* pvarStartPosition) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    // A stream hands out its source through GetMediaSource, so source and streams may hold
    // references to each other. Shutdown is where an implementation can break such a cycle, which
    // releasing alone would not.
    virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;
};

struct IMFMediaSourceEx : public IMFMediaSource {
    virtual HRESULT STDMETHODCALLTYPE GetSourceAttributes(IMFAttributes** ppAttributes) = 0;
    // Takes a stream identifier, the one in the stream's descriptor, which need not equal the
    // stream's position in the presentation.
    virtual HRESULT STDMETHODCALLTYPE GetStreamAttributes(DWORD dwStreamIdentifier,
                                                          IMFAttributes** ppAttributes) = 0;
    // Passed as a plain IUnknown, so this header needs no Direct3D declarations; an implementation
    // queries it for the interface it wants.
    virtual HRESULT STDMETHODCALLTYPE SetD3DManager(IUnknown* pManager) = 0;
};

struct IMFMediaStream : public IMFMediaEventGenerator {
    virtual HRESULT STDMETHODCALLTYPE GetMediaSource(IMFMediaSource** ppMediaSource) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetStreamDescriptor(IMFStreamDescriptor** ppStreamDescriptor) = 0;
    // The sample is not returned here but delivered later as a stream event. The token, which may
    // be null, travels with that sample so the caller can match it to its request.
    virtual HRESULT STDMETHODCALLTYPE RequestSample(IUnknown* pToken) = 0;
};

struct IMFMediaStream2 : public IMFMediaStream {
    virtual HRESULT STDMETHODCALLTYPE SetStreamState(MF_STREAM_STATE value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamState(MF_STREAM_STATE* value) = 0;
};

// An activation object is itself an attribute store, so its settings can be read or set before the
// real object exists.
struct IMFActivate : public IMFAttributes {
    // The pointer written to ppv is untyped; it must be the interface that riid names, or the
    // caller will call through the wrong vtable.
    virtual HRESULT STDMETHODCALLTYPE ActivateObject(REFIID riid, void** ppv) = 0;
    virtual HRESULT STDMETHODCALLTYPE ShutdownObject() = 0;
    virtual HRESULT STDMETHODCALLTYPE DetachObject() = 0;
};

struct IMFGetService : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetService(REFGUID guidService, REFIID riid,
                                                 LPVOID* ppvObject) = 0;
};

struct IMFSampleAllocatorControl : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetDefaultAllocator(DWORD dwOutputStreamID,
                                                          IUnknown* pAllocator) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAllocatorUsage(DWORD dwOutputStreamID,
                                                        DWORD* pdwInputStreamID,
                                                        MFSampleAllocatorUsage* peUsage) = 0;
};

// A kernel-streaming property, method or event request: a set, an item of it and flags.
struct KSIDENTIFIER {
    // The LONGLONG member raises the alignment to 8, where the GUID and the two ULONGs alone would
    // need only 4. It adds no size.
    union {
        struct {
            GUID Set;
            ULONG Id;
            ULONG Flags;
        };
        LONGLONG Alignment;
    };
};
// 16 + 4 + 4 = 24. It would fail if ULONG were 8 bytes wide, as unsigned long is on 64-bit Linux.
// The aliases below all name this one type, so the compiler won't notice a property passed as a
// method or event.
static_assert(sizeof(KSIDENTIFIER) == 24, "Windows x64 layout");
using PKSIDENTIFIER = KSIDENTIFIER*;
using KSPROPERTY = KSIDENTIFIER;
using PKSPROPERTY = KSIDENTIFIER*;
using KSMETHOD = KSIDENTIFIER;
using PKSMETHOD = KSIDENTIFIER*;
using KSEVENT = KSIDENTIFIER;
using PKSEVENT = KSIDENTIFIER*;

// The request's length is passed separately because a request may be a larger structure that
// begins with a KSIDENTIFIER. DataLength bounds the data buffer, and BytesReturned reports how
// much of it was used or needed.
struct IKsControl : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY Property, ULONG PropertyLength,
                                                 void* PropertyData, ULONG DataLength,
                                                 ULONG* BytesReturned) = 0;
    virtual HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD Method, ULONG MethodLength,
                                               void* MethodData, ULONG DataLength,
                                               ULONG* BytesReturned) = 0;
    virtual HRESULT STDMETHODCALLTYPE KsEvent(PKSEVENT Event, ULONG EventLength, void* EventData,
                                              ULONG DataLength, ULONG* BytesReturned) = 0;
};

// QueryInterface compares these identifiers by value, so each must match the platform's own bytes
// exactly; a wrong digit compiles and then shows up as E_NOINTERFACE.
inline constexpr IID IID_IMFMediaSource = {
    0x279a808d, 0xaec7, 0x40c8, {0x9c, 0x6b, 0xa6, 0xb4, 0x92, 0xc7, 0x8a, 0x66}};
inline constexpr IID IID_IMFMediaSourceEx = {
    0x3c9b2eb9, 0x86d5, 0x4514, {0xa3, 0x94, 0xf5, 0x66, 0x64, 0xf9, 0xf0, 0xd8}};
// Asked of camera sources, which do not implement it; only the identifier is declared.
inline constexpr IID IID_IMFMediaSource2 = {
    0xfbb03414, 0xd13b, 0x4786, {0x83, 0x19, 0x5a, 0xc5, 0x1f, 0xc0, 0xa1, 0x36}};
inline constexpr IID IID_IMFMediaStream = {
    0xd182108f, 0x4ec6, 0x443f, {0xaa, 0x42, 0xa7, 0x11, 0x06, 0xec, 0x82, 0x5f}};
inline constexpr IID IID_IMFMediaStream2 = {
    0xc5bc37d6, 0x75c7, 0x46a1, {0xa1, 0x32, 0x81, 0xb5, 0xf7, 0x23, 0xc2, 0x0f}};
inline constexpr IID IID_IMFActivate = {
    0x7fee9e9a, 0x4a89, 0x47a6, {0x89, 0x9c, 0xb6, 0xa5, 0x3a, 0x70, 0xfb, 0x67}};
inline constexpr IID IID_IMFGetService = {
    0xfa993888, 0x4383, 0x415a, {0xa9, 0x30, 0xdd, 0x47, 0x2a, 0x8c, 0xf6, 0xf7}};
inline constexpr IID IID_IMFSampleAllocatorControl = {
    0xda62b958, 0x3a38, 0x4a97, {0xbd, 0x27, 0x14, 0x9c, 0x64, 0x0c, 0x07, 0x71}};
inline constexpr IID IID_IKsControl = {
    0x28f54685, 0x06fd, 0x11d2, {0xb2, 0x7a, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};
