#include <atomic>
#include <new>

#include "platform/portable/attribute_store_impl.h"
#include "platform/portable/fault_injection.h"

namespace velmora::kest::portable {
namespace {

// The plain store MFCreateAttributes hands out: attributes and nothing else.
class Attributes final : public AttributeStoreImpl<IMFAttributes> {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
        if (ppvObject == nullptr)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMFAttributes)) {
            *ppvObject = static_cast<IMFAttributes*>(this);
            AddRef();
            return S_OK;
        }
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refCount_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG count = --refCount_;
        if (count == 0)
            delete this;
        return count;
    }

  private:
    std::atomic<ULONG> refCount_{1};
};

}  // namespace
}  // namespace velmora::kest::portable

// The initial size is only a capacity hint on Windows; the list grows as needed.
extern "C" HRESULT MFCreateAttributes(IMFAttributes** ppMFAttributes, UINT32 /*cInitialSize*/) {
    if (ppMFAttributes == nullptr)
        return E_POINTER;
    *ppMFAttributes = nullptr;
    if (HRESULT hr = velmora::kest::portable::InjectedFault("MFCreateAttributes"); FAILED(hr))
        return hr;
    auto* store = new (std::nothrow) velmora::kest::portable::Attributes;
    if (store == nullptr)
        return E_OUTOFMEMORY;
    *ppMFAttributes = store;
    return S_OK;
}
