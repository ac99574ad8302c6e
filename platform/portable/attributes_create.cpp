#include <new>

#include "platform/com_object.h"
#include "platform/portable/attribute_store_impl.h"
#include "platform/portable/fault_injection.h"

namespace velmora::kest::portable {
namespace {

// The plain store MFCreateAttributes hands out: attributes and nothing else.
class Attributes final : public ComObject<Attributes, Implements<AttributeStoreImpl<IMFAttributes>,
                                                                 IID_IUnknown, IID_IMFAttributes>> {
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
