/*
 * Holds the untyped half of the store: lookup, insertion, removal, enumeration and locking over a
 * vector of key and PROPVARIANT pairs. Setters end in Store, which replaces a value in place or
 * appends it, so a key occurs once and keeps its index until an earlier item is deleted. Public
 * calls ask InjectedFault first, apart from UnlockStore, then check arguments, then take the lock.
 * Removed values are moved out under the lock and cleared after it is dropped.
 */
#include "platform/portable/attributes_list.h"

#include <new>
#include <utility>

#include "platform/portable/attributes_values.h"
#include "platform/portable/fault_injection.h"
#include "platform/portable/mf_errors.h"

namespace velmora::kest::portable {

AttributeList::~AttributeList() {
    ClearAll(items_);
}

// Linear search; the pointer is good only until items_ next grows or shrinks, so use it before
// letting the lock go.
AttributeList::Item* AttributeList::Find(REFGUID key) {
    for (Item& item : items_) {
        if (IsEqualGUID(item.key, key))
            return &item;
    }
    return nullptr;
}

HRESULT AttributeList::FindTyped(REFGUID key, VARTYPE kind, Item** found) {
    Item* item = Find(key);
    if (item == nullptr)
        return MF_E_ATTRIBUTENOTFOUND;
    // The kind must match exactly and nothing is converted: a VT_UI4 item asked for as VT_UI8
    // fails.
    if (item->value.vt != kind)
        return MF_E_INVALIDTYPE;
    *found = item;
    return S_OK;
}

HRESULT AttributeList::Store(REFGUID key, PROPVARIANT& value) {
    PROPVARIANT replaced;
    PropVariantInit(&replaced);
    {
        AttributesGuard guard(lock_);
        if (Item* item = Find(key)) {
            // Plain struct copies move ownership here: the old value goes to `replaced`, the new
            // one into the item, and nothing is duplicated.
            replaced = item->value;
            item->value = value;
        } else {
            try {
                items_.push_back(Item{key, value});
            } catch (const std::bad_alloc&) {
                PropVariantClear(&value);
                return E_OUTOFMEMORY;
            }
        }
    }
    // The list owns the contents now, so the caller's variant is emptied to keep them from being
    // freed twice.
    PropVariantInit(&value);
    // Released outside the lock: the old value may be the last reference to an object
    // whose destruction calls back into this store from another thread.
    PropVariantClear(&replaced);
    return S_OK;
}

HRESULT AttributeList::Snapshot(Items& copy) {
    AttributesGuard guard(lock_);
    try {
        // Reserving up front means the push_back below cannot throw and leak a duplicate already
        // made.
        copy.reserve(items_.size());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (const Item& item : items_) {
        Item duplicate{item.key, {}};
        if (HRESULT hr = PropVariantCopy(&duplicate.value, &item.value); FAILED(hr)) {
            ClearAll(copy);
            return hr;
        }
        copy.push_back(duplicate);
    }
    return S_OK;
}

void AttributeList::ClearAll(Items& items) {
    for (Item& item : items)
        PropVariantClear(&item.value);
    items.clear();
}

HRESULT AttributeList::GetItem(REFGUID key, PROPVARIANT* value) {
    if (HRESULT hr = InjectedFault("IMFAttributes::GetItem"); FAILED(hr))
        return hr;
    AttributesGuard guard(lock_);
    const Item* item = Find(key);
    if (item == nullptr)
        return MF_E_ATTRIBUTENOTFOUND;
    // Without a value to fill, the call only asks whether the key is there.
    return value == nullptr ? S_OK : PropVariantCopy(value, &item->value);
}

HRESULT AttributeList::GetItemType(REFGUID key, MF_ATTRIBUTE_TYPE* type) {
    if (HRESULT hr = InjectedFault("IMFAttributes::GetItemType"); FAILED(hr))
        return hr;
    if (type == nullptr)
        return E_POINTER;
    AttributesGuard guard(lock_);
    const Item* item = Find(key);
    if (item == nullptr)
        return MF_E_ATTRIBUTENOTFOUND;
    *type = static_cast<MF_ATTRIBUTE_TYPE>(item->value.vt);
    return S_OK;
}

HRESULT AttributeList::SetItem(REFGUID key, REFPROPVARIANT value) {
    if (HRESULT hr = InjectedFault("IMFAttributes::SetItem"); FAILED(hr))
        return hr;
    if (!IsAttributeKind(value.vt))
        return MF_E_INVALIDTYPE;
    PROPVARIANT copy;
    // Store takes over what it is given, so it gets a private copy and the caller keeps `value`.
    if (HRESULT hr = PropVariantCopy(&copy, &value); FAILED(hr))
        return hr;
    return Store(key, copy);
}

HRESULT AttributeList::DeleteItem(REFGUID key) {
    if (HRESULT hr = InjectedFault("IMFAttributes::DeleteItem"); FAILED(hr))
        return hr;
    // Stays empty when the key is absent, which makes the clear below do nothing and the call
    // succeed.
    PROPVARIANT removed;
    PropVariantInit(&removed);
    {
        AttributesGuard guard(lock_);
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (IsEqualGUID(it->key, key)) {
                removed = it->value;
                // Erasing invalidates `it`, so the loop must end here; keys are unique, so there
                // is nothing more to find.
                items_.erase(it);
                break;
            }
        }
    }
    PropVariantClear(&removed);
    return S_OK;
}

HRESULT AttributeList::DeleteAllItems() {
    if (HRESULT hr = InjectedFault("IMFAttributes::DeleteAllItems"); FAILED(hr))
        return hr;
    Items removed;
    {
        AttributesGuard guard(lock_);
        removed.swap(items_);
    }
    ClearAll(removed);
    return S_OK;
}

HRESULT AttributeList::LockStore() {
    if (HRESULT hr = InjectedFault("IMFAttributes::LockStore"); FAILED(hr))
        return hr;
    lock_.lock();
    return S_OK;
}

HRESULT AttributeList::UnlockStore() {
    // No planned failure here: it would leave the store locked for good.
    return lock_.unlock() ? S_OK : E_UNEXPECTED;
}

HRESULT AttributeList::GetCount(UINT32* count) {
    if (HRESULT hr = InjectedFault("IMFAttributes::GetCount"); FAILED(hr))
        return hr;
    if (count == nullptr)
        return E_POINTER;
    AttributesGuard guard(lock_);
    *count = static_cast<UINT32>(items_.size());
    return S_OK;
}

HRESULT AttributeList::GetItemByIndex(UINT32 index, GUID* key, PROPVARIANT* value) {
    if (HRESULT hr = InjectedFault("IMFAttributes::GetItemByIndex"); FAILED(hr))
        return hr;
    if (key == nullptr)
        return E_POINTER;
    AttributesGuard guard(lock_);
    // With 3 items the valid indexes are 0 to 2. Deleting shifts later items down, so a caller
    // that enumerates should hold LockStore throughout.
    if (index >= items_.size())
        return E_INVALIDARG;
    const Item& item = items_[index];
    if (value != nullptr) {
        // Copied before the key is written, so a failed copy leaves `*key` alone.
        if (HRESULT hr = PropVariantCopy(value, &item.value); FAILED(hr))
            return hr;
    }
    *key = item.key;
    return S_OK;
}

}  // namespace velmora::kest::portable
