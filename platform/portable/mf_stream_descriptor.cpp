#include <atomic>
#include <new>

#include "platform/com_ptr.h"
#include "platform/portable/attribute_store_impl.h"
#include "platform/portable/fault_injection.h"
#include "platform/portable/mf_descriptors.h"
#include "platform/portable/mf_media_type_handler.h"

namespace velmora::kest::portable {
namespace {

// The handler is created with the descriptor and never replaced, so it is read unlocked.
class StreamDescriptor final : public AttributeStoreImpl<IMFStreamDescriptor> {
  public:
    StreamDescriptor(DWORD identifier, ComPtr<IMFMediaTypeHandler> handler)
        : identifier_(identifier), handler_(std::move(handler)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
        if (!ppvObject)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMFAttributes) ||
            IsEqualIID(riid, IID_IMFStreamDescriptor)) {
            *ppvObject = static_cast<IMFStreamDescriptor*>(this);
            AddRef();
            return S_OK;
        }
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return refCount_.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0)
            delete this;
        return count;
    }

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
        if (HRESULT hr = InjectedFault("IMFStreamDescriptor::GetMediaTypeHandler"); FAILED(hr))
            return hr;
        handler_.CopyTo(ppMediaTypeHandler);
        return S_OK;
    }

  private:
    ~StreamDescriptor() = default;

    std::atomic<ULONG> refCount_{1};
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
    auto* descriptor = new (std::nothrow)
        velmora::kest::portable::StreamDescriptor(dwStreamIdentifier, std::move(handler));
    if (!descriptor)
        return E_OUTOFMEMORY;
    *ppDescriptor = descriptor;
    return S_OK;
}
