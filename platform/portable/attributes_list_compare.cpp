/*
 * Compares a store with another one, or copies it into another one, using the other only through
 * its IMFAttributes interface. Both operations take a Snapshot of our items, let our lock go, then
 * hold the other store through ForeignStoreLock while they call it item by item. Compare turns the
 * match type into a check of ours against theirs, of theirs against ours, or of the shared keys
 * alone. The snapshot owns its values, so it has to be cleared with ClearAll once it is no longer
 * needed.
 */
#include "platform/portable/attributes_list.h"
#include "platform/portable/attributes_values.h"
#include "platform/portable/fault_injection.h"
#include "platform/portable/mf_errors.h"

namespace velmora::kest::portable {
namespace {

// Holds another store still while this one reads or writes it.
class ForeignStoreLock {
  public:
    // A store whose LockStore fails is still used; `held_` makes sure that UnlockStore only
    // answers a lock that was taken. The pointer is borrowed, so the caller keeps the store alive.
    explicit ForeignStoreLock(IMFAttributes* store) : store_(store) {
        held_ = SUCCEEDED(store_->LockStore());
    }
    ~ForeignStoreLock() {
        if (held_)
            store_->UnlockStore();
    }
    ForeignStoreLock(const ForeignStoreLock&) = delete;
    ForeignStoreLock& operator=(const ForeignStoreLock&) = delete;

  private:
    IMFAttributes* store_;
    bool held_ = false;
};

}  // namespace

HRESULT AttributeList::CompareItem(REFGUID key, REFPROPVARIANT value, BOOL* result) {
    if (HRESULT hr = InjectedFault("IMFAttributes::CompareItem"); FAILED(hr))
        return hr;
    if (result == nullptr)
        return E_POINTER;
    AttributesGuard guard(lock_);
    const Item* item = Find(key);
    *result = item != nullptr && AttributeValuesEqual(item->value, value);
    return S_OK;
}

HRESULT AttributeList::Compare(IMFAttributes* theirs, MF_ATTRIBUTES_MATCH_TYPE matchType,
                               BOOL* result) {
    if (HRESULT hr = InjectedFault("IMFAttributes::Compare"); FAILED(hr))
        return hr;
    if (theirs == nullptr || result == nullptr)
        return E_POINTER;
    // Relies on the match types being consecutive values from OUR_ITEMS to SMALLER; `*result` is
    // not touched for one outside them.
    if (matchType < MF_ATTRIBUTES_MATCH_OUR_ITEMS || matchType > MF_ATTRIBUTES_MATCH_SMALLER)
        return E_INVALIDARG;
    *result = FALSE;

    // Our side is copied and the lock let go before theirs is touched, so two stores
    // compared against each other from two threads cannot deadlock.
    Items ours;
    if (HRESULT hr = Snapshot(ours); FAILED(hr))
        return hr;
    // Declared before `hold`, so on every later return the other store is unlocked first and the
    // copies are released after.
    struct Cleanup {
        Items& items;
        ~Cleanup() { ClearAll(items); }
    } cleanup{ours};

    ForeignStoreLock hold(theirs);
    UINT32 theirCount = 0;
    if (HRESULT hr = theirs->GetCount(&theirCount); FAILED(hr))
        return hr;

    // Every item of `ours` is in theirs with the same value.
    auto oursInTheirs = [&](BOOL* matches) -> HRESULT {
        *matches = TRUE;
        for (const Item& item : ours) {
            if (HRESULT hr = theirs->CompareItem(item.key, item.value, matches); FAILED(hr))
                return hr;
            if (!*matches)
                return S_OK;
        }
        return S_OK;
    };
    // Every item of theirs is in `ours` with the same value.
    auto theirsInOurs = [&](BOOL* matches) -> HRESULT {
        *matches = TRUE;
        for (UINT32 index = 0; index < theirCount; ++index) {
            GUID key;
            PROPVARIANT value;
            if (HRESULT hr = theirs->GetItemByIndex(index, &key, &value); FAILED(hr))
                return hr;
            bool found = false;
            for (const Item& item : ours) {
                if (IsEqualGUID(item.key, key)) {
                    found = AttributeValuesEqual(item.value, value);
                    break;
                }
            }
            // GetItemByIndex returned a copy that is ours to free, so it is cleared before the
            // loop can be left or go on.
            PropVariantClear(&value);
            if (!found) {
                *matches = FALSE;
                return S_OK;
            }
        }
        return S_OK;
    };

    BOOL matches = FALSE;
    HRESULT hr = S_OK;
    switch (matchType) {
        case MF_ATTRIBUTES_MATCH_OUR_ITEMS:
            hr = oursInTheirs(&matches);
            break;
        case MF_ATTRIBUTES_MATCH_THEIR_ITEMS:
            hr = theirsInOurs(&matches);
            break;
        case MF_ATTRIBUTES_MATCH_ALL_ITEMS:
            // Equal counts make one direction enough, because keys are unique on each side. With 2
            // items against 3, `matches` stays FALSE and no item is compared.
            if (ours.size() == theirCount)
                hr = oursInTheirs(&matches);
            break;
        case MF_ATTRIBUTES_MATCH_INTERSECTION:
            matches = TRUE;
            // Only keys on both sides count: {A=1, B=2} against {B=2, C=3} compares B alone and
            // gives TRUE, as do two stores with no key in common.
            for (const Item& item : ours) {
                PROPVARIANT value;
                const HRESULT found = theirs->GetItem(item.key, &value);
                if (found == MF_E_ATTRIBUTENOTFOUND)
                    continue;
                if (FAILED(found)) {
                    hr = found;
                    break;
                }
                const bool same = AttributeValuesEqual(item.value, value);
                PropVariantClear(&value);
                if (!same) {
                    matches = FALSE;
                    break;
                }
            }
            break;
        case MF_ATTRIBUTES_MATCH_SMALLER:
            // The side with fewer items must be contained in the other: 2 against 3 checks ours, 3
            // against 2 checks theirs, and a tie checks ours.
            hr = ours.size() <= theirCount ? oursInTheirs(&matches) : theirsInOurs(&matches);
            break;
    }
    if (FAILED(hr))
        return hr;
    *result = matches;
    return S_OK;
}

HRESULT AttributeList::CopyAllItems(IMFAttributes* destination) {
    if (HRESULT hr = InjectedFault("IMFAttributes::CopyAllItems"); FAILED(hr))
        return hr;
    if (destination == nullptr)
        return E_POINTER;
    // Copied first, so copying a store into itself keeps its items.
    Items ours;
    if (HRESULT hr = Snapshot(ours); FAILED(hr))
        return hr;
    HRESULT hr = S_OK;
    {
        ForeignStoreLock hold(destination);
        hr = destination->DeleteAllItems();
        // `hr` carries over from DeleteAllItems, so a failed delete or SetItem stops the copying;
        // items set before the failure stay in the destination.
        for (const Item& item : ours) {
            if (FAILED(hr))
                break;
            hr = destination->SetItem(item.key, item.value);
        }
    }
    ClearAll(ours);
    return hr;
}

}  // namespace velmora::kest::portable
