// The item list behind every portable attribute store: the 30 IMFAttributes operations over
// keys kept in insertion order, each under the store's lock.
#pragma once

#include <vector>

#include "platform/portable/attributes_lock.h"
#include "platform/portable/mf_attributes.h"
#include "platform/portable/propvariant.h"

namespace velmora::kest::portable {

class AttributeList {
  public:
    AttributeList() = default;
    ~AttributeList();
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;

    HRESULT GetItem(REFGUID key, PROPVARIANT* value);
    HRESULT GetItemType(REFGUID key, MF_ATTRIBUTE_TYPE* type);
    HRESULT CompareItem(REFGUID key, REFPROPVARIANT value, BOOL* result);
    HRESULT Compare(IMFAttributes* theirs, MF_ATTRIBUTES_MATCH_TYPE matchType, BOOL* result);
    HRESULT GetUINT32(REFGUID key, UINT32* value);
    HRESULT GetUINT64(REFGUID key, UINT64* value);
    HRESULT GetDouble(REFGUID key, double* value);
    HRESULT GetGUID(REFGUID key, GUID* value);
    HRESULT GetStringLength(REFGUID key, UINT32* length);
    HRESULT GetString(REFGUID key, LPWSTR buffer, UINT32 bufferLength, UINT32* length);
    HRESULT GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length);
    HRESULT GetBlobSize(REFGUID key, UINT32* size);
    HRESULT GetBlob(REFGUID key, UINT8* buffer, UINT32 bufferSize, UINT32* size);
    HRESULT GetAllocatedBlob(REFGUID key, UINT8** buffer, UINT32* size);
    HRESULT GetUnknown(REFGUID key, REFIID iid, LPVOID* object);
    HRESULT SetItem(REFGUID key, REFPROPVARIANT value);
    HRESULT DeleteItem(REFGUID key);
    HRESULT DeleteAllItems();
    HRESULT SetUINT32(REFGUID key, UINT32 value);
    HRESULT SetUINT64(REFGUID key, UINT64 value);
    HRESULT SetDouble(REFGUID key, double value);
    HRESULT SetGUID(REFGUID key, REFGUID value);
    HRESULT SetString(REFGUID key, LPCWSTR value);
    HRESULT SetBlob(REFGUID key, const UINT8* buffer, UINT32 size);
    HRESULT SetUnknown(REFGUID key, IUnknown* object);
    HRESULT LockStore();
    HRESULT UnlockStore();
    HRESULT GetCount(UINT32* count);
    HRESULT GetItemByIndex(UINT32 index, GUID* key, PROPVARIANT* value);
    HRESULT CopyAllItems(IMFAttributes* destination);

  private:
    struct Item {
        GUID key;
        PROPVARIANT value;
    };
    using Items = std::vector<Item>;

    // Null when `key` is absent. Caller holds lock_.
    Item* Find(REFGUID key);
    // Stores `value` under `key`, taking over what it owns (cleared on failure too).
    HRESULT Store(REFGUID key, PROPVARIANT& value);
    // Looks `key` up and checks its kind; on success `*found` points at the item. Caller
    // holds lock_.
    HRESULT FindTyped(REFGUID key, VARTYPE kind, Item** found);
    // What a copying getter hands out: `size` bytes at `data`, and `count` for the caller.
    struct ItemBytes {
        const void* data;
        SIZE_T size;
        UINT32 count;
    };

    // What every getter does before it reads: the call's injected fault, the check of the
    // out-arguments (`given`), `clear` for those it resets even on failure, then, under the
    // lock, `use` on the item of `kind`, whose result the getter returns.
    struct NothingToClear {
        void operator()() const {}
    };
    template <class Use, class Clear = NothingToClear>
    HRESULT UseItem(const char* call, REFGUID key, VARTYPE kind, bool given, Use use,
                    Clear clear = {});
    template <class Value, class Read>
    HRESULT ReadItem(const char* call, REFGUID key, VARTYPE kind, Value* value, Read read);
    template <class Element, class Bytes>
    HRESULT ReadItemCopy(const char* call, REFGUID key, VARTYPE kind, Element** copy, UINT32* count,
                         Bytes bytes);
    template <class Fill>
    HRESULT StoreItem(const char* call, REFGUID key, VARTYPE kind, Fill fill);
    // A deep copy of every item, so other stores can be called without holding lock_.
    HRESULT Snapshot(Items& copy);
    static void ClearAll(Items& items);

    AttributesLock lock_;
    Items items_;
};

}  // namespace velmora::kest::portable
