/*
 * Builds the object that pairs a stream identifier with the handler for that stream's media types.
 * MFCreateStreamDescriptor checks its arguments, makes the handler from the caller's types and
 * moves it into a new StreamDescriptor. From then on the object answers with the same identifier
 * and the same handler, while attribute calls go to the store it inherits.
 */
#include <new>

#include "platform/com_object.h"
#include "platform/com_ptr.h"
#include "platform/portable/attribute_store_impl.h"
#include "platform/portable/fault_injection.h"
#include "platform/portable/mf_descriptors.h"
#include "platform/portable/mf_media_type_handler.h"

namespace velmora::kest::portable {
namespace {

// The handler is created with the descriptor and never replaced, so it is read unlocked.
class StreamDescriptor final
    : public ComObject<StreamDescriptor,
                       Implements<AttributeStoreImpl<IMFStreamDescriptor>, IID_IUnknown,
                                  IID_IMFAttributes, IID_IMFStreamDescriptor>> {
  public:
    StreamDescriptor(DWORD identifier, ComPtr<IMFMediaTypeHandler> handler)
        : identifier_(identifier), handler_(std::move(handler)) {}

    HRESULT STDMETHODCALLTYPE GetStreamIdentifier(DWORD* pdwStreamIdentifier) override {
        if (!pdwStreamIdentifier)
            return E_POINTER;
        *pdwStreamIdentifier = identifier_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    GetMediaTypeHandler(IMFMediaTypeHandler** ppMediaTypeHandler) override {
        if (!ppMediaTypeHandler)
            return E_POINTER;
        *ppMediaTypeHandler = nullptr;
        // The out pointer is already null at this point, so a failing call leaves the caller with
        // null and not with a stale pointer.
        if (HRESULT hr = InjectedFault("IMFStreamDescriptor::GetMediaTypeHandler"); FAILED(hr))
            return hr;
        handler_.CopyTo(ppMediaTypeHandler);
        return S_OK;
    }

  private:
    friend ComObject;
    // Private, with ComObject as a friend, so outside code can neither delete a descriptor
    // directly nor place one on the stack.
    ~StreamDescriptor() = default;

    const DWORD identifier_;
    const ComPtr<IMFMediaTypeHandler> handler_;
};

}  // namespace
}  // namespace velmora::kest::portable

extern "C" HRESULT MFCreateStreamDescriptor(DWORD dwStreamIdentifier, DWORD cMediaTypes,
                                            IMFMediaType** apMediaTypes,
                                            IMFStreamDescriptor** ppDescriptor) {
    using velmora::kest::ComPtr;
    if (!ppDescriptor)
        return E_POINTER;
    *ppDescriptor = nullptr;
    // A stream offers at least one type; a null entry would be handed out as a type later.
    if (cMediaTypes == 0 || !apMediaTypes)
        return E_INVALIDARG;
    // The whole array is checked before anything is allocated: with three types and a null at
    // index 2, the call fails without having made a handler.
    for (DWORD i = 0; i < cMediaTypes; ++i) {
        if (!apMediaTypes[i])
            return E_INVALIDARG;
    }
    if (HRESULT hr = velmora::kest::portable::InjectedFault("MFCreateStreamDescriptor"); FAILED(hr))
        return hr;
    ComPtr<IMFMediaTypeHandler> handler;
    if (HRESULT hr = velmora::kest::portable::CreateMediaTypeHandler(cMediaTypes, apMediaTypes,
                                                                     handler.Put());
        FAILED(hr))
        return hr;
    // The nothrow form turns a failed allocation into a null that can be answered with an HRESULT,
    // so no bad_alloc from it crosses the C interface.
    auto* descriptor = new (std::nothrow)
        velmora::kest::portable::StreamDescriptor(dwStreamIdentifier, std::move(handler));
    if (!descriptor)
        return E_OUTOFMEMORY;
    *ppDescriptor = descriptor;
    // Only this path leaves a descriptor in ppDescriptor; after the null check above, each failure
    // returns with it null.
    return S_OK;
}
