// Compile-time check that the interfaces the camera implements have, on this target, exactly
// the methods it overrides, with the argument types it uses. Nothing here runs: a class that
// does not match its interface fails the build of the contract suite on that target.
#include <type_traits>
#include <utility>

#include "platform/api.h"

namespace velmora::kest::contract {
namespace {

// Each macro holds the overrides of one base interface, for the structs below to combine. With
// override, a method whose name, arguments or calling convention differs from the interface does
// not compile, and neither does one with another return type. The methods have no bodies because
// no struct here is ever constructed. Keep // comments out of the macros: lines joined by a
// backslash become one line before comments are removed, so the rest of the macro would vanish.
#define KEST_UNKNOWN_METHODS                                           \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override; \
    ULONG STDMETHODCALLTYPE AddRef() override;                         \
    ULONG STDMETHODCALLTYPE Release() override;

// The thirty methods of IMFAttributes, for interfaces that derive from it. Integer types are
// spelled as the interface has them, since unsigned int and unsigned long are different types to
// the compiler even where they have the same size, and override would reject the wrong one.
#define KEST_ATTRIBUTE_METHODS                                                                   \
    HRESULT STDMETHODCALLTYPE GetItem(REFGUID, PROPVARIANT*) override;                           \
    HRESULT STDMETHODCALLTYPE GetItemType(REFGUID, MF_ATTRIBUTE_TYPE*) override;                 \
    HRESULT STDMETHODCALLTYPE CompareItem(REFGUID, REFPROPVARIANT, BOOL*) override;              \
    HRESULT STDMETHODCALLTYPE Compare(IMFAttributes*, MF_ATTRIBUTES_MATCH_TYPE, BOOL*) override; \
    HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID, UINT32*) override;                              \
    HRESULT STDMETHODCALLTYPE GetUINT64(REFGUID, UINT64*) override;                              \
    HRESULT STDMETHODCALLTYPE GetDouble(REFGUID, double*) override;                              \
    HRESULT STDMETHODCALLTYPE GetGUID(REFGUID, GUID*) override;                                  \
    HRESULT STDMETHODCALLTYPE GetStringLength(REFGUID, UINT32*) override;                        \
    HRESULT STDMETHODCALLTYPE GetString(REFGUID, LPWSTR, UINT32, UINT32*) override;              \
    HRESULT STDMETHODCALLTYPE GetAllocatedString(REFGUID, LPWSTR*, UINT32*) override;            \
    HRESULT STDMETHODCALLTYPE GetBlobSize(REFGUID, UINT32*) override;                            \
    HRESULT STDMETHODCALLTYPE GetBlob(REFGUID, UINT8*, UINT32, UINT32*) override;                \
    HRESULT STDMETHODCALLTYPE GetAllocatedBlob(REFGUID, UINT8**, UINT32*) override;              \
    HRESULT STDMETHODCALLTYPE GetUnknown(REFGUID, REFIID, LPVOID*) override;                     \
    HRESULT STDMETHODCALLTYPE SetItem(REFGUID, REFPROPVARIANT) override;                         \
    HRESULT STDMETHODCALLTYPE DeleteItem(REFGUID) override;                                      \
    HRESULT STDMETHODCALLTYPE DeleteAllItems() override;                                         \
    HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID, UINT32) override;                               \
    HRESULT STDMETHODCALLTYPE SetUINT64(REFGUID, UINT64) override;                               \
    HRESULT STDMETHODCALLTYPE SetDouble(REFGUID, double) override;                               \
    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID, REFGUID) override;                                \
    HRESULT STDMETHODCALLTYPE SetString(REFGUID, LPCWSTR) override;                              \
    HRESULT STDMETHODCALLTYPE SetBlob(REFGUID, const UINT8*, UINT32) override;                   \
    HRESULT STDMETHODCALLTYPE SetUnknown(REFGUID, IUnknown*) override;                           \
    HRESULT STDMETHODCALLTYPE LockStore() override;                                              \
    HRESULT STDMETHODCALLTYPE UnlockStore() override;                                            \
    HRESULT STDMETHODCALLTYPE GetCount(UINT32*) override;                                        \
    HRESULT STDMETHODCALLTYPE GetItemByIndex(UINT32, GUID*, PROPVARIANT*) override;              \
    HRESULT STDMETHODCALLTYPE CopyAllItems(IMFAttributes*) override;

// The four methods of IMFMediaEventGenerator, shared by sources and streams. QueueEvent takes the
// parts of an event here, while the method of that name on IMFMediaEventQueue takes a finished
// event. The const on the PROPVARIANT pointer is part of the signature, so dropping it breaks the
// override.
#define KEST_EVENT_GENERATOR_METHODS                                                           \
    HRESULT STDMETHODCALLTYPE GetEvent(DWORD, IMFMediaEvent**) override;                       \
    HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback*, IUnknown*) override;            \
    HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult*, IMFMediaEvent**) override;          \
    HRESULT STDMETHODCALLTYPE QueueEvent(MediaEventType, REFGUID, HRESULT, const PROPVARIANT*) \
        override;

// IMFActivate derives from IMFAttributes, so an activator has to be a complete attribute store
// besides its own three methods.
struct ActivatorShape final : IMFActivate {
    KEST_UNKNOWN_METHODS
    KEST_ATTRIBUTE_METHODS
    HRESULT STDMETHODCALLTYPE ActivateObject(REFIID, void**) override;
    HRESULT STDMETHODCALLTYPE ShutdownObject() override;
    HRESULT STDMETHODCALLTYPE DetachObject() override;
};

// Covers a chain of interfaces: IMFMediaSourceEx extends IMFMediaSource, which extends the event
// generator. An override may match a method at any level of the chain, so one flat list is enough.
struct SourceShape final : IMFMediaSourceEx {
    KEST_UNKNOWN_METHODS
    KEST_EVENT_GENERATOR_METHODS
    HRESULT STDMETHODCALLTYPE GetCharacteristics(DWORD*) override;
    HRESULT STDMETHODCALLTYPE CreatePresentationDescriptor(IMFPresentationDescriptor**) override;
    // Both the time format and the start position are pointers to const, and the descriptor is
    // not.
    HRESULT STDMETHODCALLTYPE Start(IMFPresentationDescriptor*, const GUID*,
                                    const PROPVARIANT*) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Shutdown() override;
    // The last three methods are the ones IMFMediaSourceEx adds to IMFMediaSource.
    HRESULT STDMETHODCALLTYPE GetSourceAttributes(IMFAttributes**) override;
    HRESULT STDMETHODCALLTYPE GetStreamAttributes(DWORD, IMFAttributes**) override;
    HRESULT STDMETHODCALLTYPE SetD3DManager(IUnknown*) override;
};

// An event generator like the source, with its own queue methods to override.
struct StreamShape final : IMFMediaStream2 {
    KEST_UNKNOWN_METHODS
    KEST_EVENT_GENERATOR_METHODS
    HRESULT STDMETHODCALLTYPE GetMediaSource(IMFMediaSource**) override;
    HRESULT STDMETHODCALLTYPE GetStreamDescriptor(IMFStreamDescriptor**) override;
    HRESULT STDMETHODCALLTYPE RequestSample(IUnknown*) override;
    // The two state methods come from IMFMediaStream2; the three before them belong to
    // IMFMediaStream. The setter takes the enumeration by value, the getter through a pointer.
    HRESULT STDMETHODCALLTYPE SetStreamState(MF_STREAM_STATE) override;
    HRESULT STDMETHODCALLTYPE GetStreamState(MF_STREAM_STATE*) override;
};

// REFGUID and REFIID are both references to a const GUID in C++, so the compiler would not notice
// if the service and the interface identifier were swapped.
struct ServiceShape final : IMFGetService {
    KEST_UNKNOWN_METHODS
    HRESULT STDMETHODCALLTYPE GetService(REFGUID, REFIID, LPVOID*) override;
};

// The three calls differ only in the type of their first argument. The lengths are ULONG, and the
// last argument is a pointer through which the number of bytes is returned.
struct KsControlShape final : IKsControl {
    KEST_UNKNOWN_METHODS
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY, ULONG, LPVOID, ULONG, ULONG*) override;
    HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD, ULONG, LPVOID, ULONG, ULONG*) override;
    HRESULT STDMETHODCALLTYPE KsEvent(PKSEVENT, ULONG, LPVOID, ULONG, ULONG*) override;
};

// The first argument of both methods is a DWORD that names the output stream. The default
// allocator is passed as a plain IUnknown, and the usage comes back through a pointer to an
// enumeration.
struct AllocatorControlShape final : IMFSampleAllocatorControl {
    KEST_UNKNOWN_METHODS
    HRESULT STDMETHODCALLTYPE SetDefaultAllocator(DWORD, IUnknown*) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorUsage(DWORD, DWORD*, MFSampleAllocatorUsage*) override;
};

// The first argument of CreateInstance is the outer object for aggregation, so a factory must have
// it in its signature even if it does not support aggregation.
struct ClassFactoryShape final : IClassFactory {
    KEST_UNKNOWN_METHODS
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, void**) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override;
};

// The same two methods that EventCollector overrides for the event queue tests.
struct CallbackShape final : IMFAsyncCallback {
    KEST_UNKNOWN_METHODS
    HRESULT STDMETHODCALLTYPE GetParameters(DWORD*, DWORD*) override;
    HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult*) override;
};

#undef KEST_UNKNOWN_METHODS
#undef KEST_ATTRIBUTE_METHODS
#undef KEST_EVENT_GENERATOR_METHODS

// The calls the camera makes on platform objects, with the types it passes and expects back.
static_assert(std::is_same_v<decltype(std::declval<IMFMediaEventQueue&>().QueueEventParamUnk(
                                 MEMediaSample, GUID_NULL, S_OK, nullptr)),
                             HRESULT>);
// This method returns the count itself and not an HRESULT, so a caller must not pass the answer to
// SUCCEEDED or FAILED.
static_assert(
    std::is_same_v<decltype(std::declval<IMFSensorProfileCollection&>().GetProfileCount()), DWORD>);
// The cast gives the null pointer the type of a wide string, so the check covers passing an
// LPCWSTR and not just a bare null.
static_assert(std::is_same_v<decltype(std::declval<IMFSensorProfile&>().AddProfileFilter(
                                 0, static_cast<LPCWSTR>(nullptr))),
                             HRESULT>);
// decltype does not evaluate its operand: declval stands for an object that never exists, and no
// buffer is locked. The nulls only have to convert to the argument types.
static_assert(std::is_same_v<
              decltype(std::declval<IMFMediaBuffer&>().Lock(nullptr, nullptr, nullptr)), HRESULT>);
// Sample times are signed 64-bit counts of 100-nanosecond units, so the argument is given as
// LONGLONG.
static_assert(
    std::is_same_v<decltype(std::declval<IMFSample&>().SetSampleTime(LONGLONG(0))), HRESULT>);
// Indexing a string literal gives an lvalue, so decltype yields a reference to a const character.
// The check fails if the macro produces a character type other than WCHAR, such as a four-byte
// wchar_t.
static_assert(std::is_same_v<decltype(KEST_WIDE("")[0]), const WCHAR&>);

}  // namespace
}  // namespace velmora::kest::contract
