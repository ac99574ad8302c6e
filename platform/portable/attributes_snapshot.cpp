/*
 * Copies a store's items by index into a vector that owns the values, so each one is released with
 * PropVariantClear. A failed Take leaves the snapshot empty.
 */
#include "platform/portable/attributes_snapshot.h"

#include <new>

namespace velmora::kest::portable {

AttributeSnapshot::~AttributeSnapshot() {
    Clear();
}

void AttributeSnapshot::Clear() {
    for (Item& item : items_)
        PropVariantClear(&item.value);
    items_.clear();
}

HRESULT AttributeSnapshot::Take(IMFAttributes* store) {
    Clear();
    if (HRESULT hr = store->LockStore(); FAILED(hr))
        return hr;
    UINT32 count = 0;
    HRESULT hr = store->GetCount(&count);
    if (SUCCEEDED(hr)) {
        try {
            // With room reserved here, push_back does not reallocate and so cannot throw past
            // UnlockStore.
            items_.reserve(count);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
    }
    for (UINT32 index = 0; SUCCEEDED(hr) && index < count; ++index) {
        Item item{};
        hr = store->GetItemByIndex(index, &item.key, &item.value);
        // The plain struct copy hands the value to items_; clearing item as well would free it
        // twice.
        if (SUCCEEDED(hr))
            items_.push_back(item);
    }
    store->UnlockStore();
    if (FAILED(hr))
        Clear();
    return hr;
}

const PROPVARIANT* AttributeSnapshot::Find(REFGUID key) const {
    for (const Item& item : items_) {
        if (IsEqualGUID(item.key, key))
            return &item.value;
    }
    return nullptr;
}

}  // namespace velmora::kest::portable
