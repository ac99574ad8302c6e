/*
 * Implements the typed getters and setters of the list on a few shared templates, each public
 * method adding its call name, its VARTYPE and a small lambda. Getters run through UseItem,
 * directly or by way of ReadItem and ReadItemCopy, which finds the item and runs the lambda with
 * the lock held. Setters run through StoreItem, which builds a PROPVARIANT without the lock and
 * passes it to Store. The member templates are defined here and not in the header, so methods that
 * use them belong in this file.
 */
#include <cstring>

#include "platform/portable/attributes_list.h"
#include "platform/portable/fault_injection.h"
#include "platform/portable/mf_errors.h"

namespace velmora::kest::portable {
namespace {

// Counts WCHAR units up to the terminator, so `text` must be non-null and terminated.
UINT32 WideLength(const WCHAR* text) {
    UINT32 length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

// The getters into a caller's buffer: `count` for the caller (when asked), then the copy of
// `needed` elements at `data` where `room` of them fit, else `tooSmall`.
template <class Element>
HRESULT CopyOut(const Element* data, UINT32 count, UINT32 needed, Element* buffer, UINT32 room,
                UINT32* countOut, HRESULT tooSmall) {
    // Written before the size check, so a caller whose buffer is too small still learns the
    // length.
    if (countOut != nullptr)
        *countOut = count;
    if (room < needed)
        return tooSmall;
    // An empty blob may have a null `data`, which memcpy must not be given even for zero bytes.
    if (needed > 0)
        std::memcpy(buffer, data, static_cast<SIZE_T>(needed) * sizeof(Element));
    return S_OK;
}

}  // namespace

// The order matters: a missing out-argument returns before `clear` runs, because `clear` writes
// through the pointers `given` vouches for. `use` runs under the lock, so the item cannot change
// or vanish beneath it.
template <class Use, class Clear>
HRESULT AttributeList::UseItem(const char* call, REFGUID key, VARTYPE kind, bool given, Use use,
                               Clear clear) {
    if (HRESULT hr = InjectedFault(call); FAILED(hr))
        return hr;
    if (!given)
        return E_POINTER;
    clear();
    AttributesGuard guard(lock_);
    Item* item = nullptr;
    if (HRESULT hr = FindTyped(key, kind, &item); FAILED(hr))
        return hr;
    return use(item->value);
}

// The getters that hand out one value of the item, which `read` takes.
template <class Value, class Read>
HRESULT AttributeList::ReadItem(const char* call, REFGUID key, VARTYPE kind, Value* value,
                                Read read) {
    // No `clear` is passed, so a failed call leaves `*value` as the caller had it.
    return UseItem(call, key, kind, value != nullptr, [&](const PROPVARIANT& item) {
        *value = read(item);
        return S_OK;
    });
}

HRESULT AttributeList::GetUINT32(REFGUID key, UINT32* value) {
    return ReadItem("IMFAttributes::GetUINT32", key, VT_UI4, value,
                    [](const PROPVARIANT& item) { return item.ulVal; });
}

HRESULT AttributeList::GetUINT64(REFGUID key, UINT64* value) {
    return ReadItem("IMFAttributes::GetUINT64", key, VT_UI8, value,
                    [](const PROPVARIANT& item) { return item.uhVal.QuadPart; });
}

HRESULT AttributeList::GetDouble(REFGUID key, double* value) {
    return ReadItem("IMFAttributes::GetDouble", key, VT_R8, value,
                    [](const PROPVARIANT& item) { return item.dblVal; });
}

HRESULT AttributeList::GetGUID(REFGUID key, GUID* value) {
    // The item holds a pointer to the GUID; the caller gets the GUID itself, copied while the lock
    // keeps that memory in place.
    return ReadItem("IMFAttributes::GetGUID", key, VT_CLSID, value,
                    [](const PROPVARIANT& item) { return *item.puuid; });
}

HRESULT AttributeList::GetStringLength(REFGUID key, UINT32* length) {
    return ReadItem("IMFAttributes::GetStringLength", key, VT_LPWSTR, length,
                    [](const PROPVARIANT& item) { return WideLength(item.pwszVal); });
}

HRESULT AttributeList::GetString(REFGUID key, LPWSTR buffer, UINT32 bufferLength, UINT32* length) {
    return UseItem("IMFAttributes::GetString", key, VT_LPWSTR, buffer != nullptr,
                   [&](const PROPVARIANT& item) {
                       // For "abc" the length is 3 and the need is 4: a buffer of 3 fails with
                       // nothing copied, yet `*length` becomes 3 if `length` is given.
                       const UINT32 textLength = WideLength(item.pwszVal);
                       // The buffer must hold the terminator as well.
                       return CopyOut(item.pwszVal, textLength, textLength + 1, buffer,
                                      bufferLength, length,
                                      HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
                   });
}

// The getters that hand out a copy of the item in memory of CoTaskMemAlloc, which the caller
// frees: `bytes` says where the copy comes from, how long it is and what count the caller gets.
template <class Element, class Bytes>
HRESULT AttributeList::ReadItemCopy(const char* call, REFGUID key, VARTYPE kind, Element** copy,
                                    UINT32* count, Bytes bytes) {
    return UseItem(
        call, key, kind, copy != nullptr && count != nullptr,
        [&](const PROPVARIANT& item) {
            const ItemBytes held = bytes(item);
            // Allocated and filled under the lock, while `held.data` still points into the item.
            // The out-arguments are set last, so a failed allocation leaves them at the null and 0
            // that the clearing lambda wrote.
            auto* made = static_cast<Element*>(CoTaskMemAlloc(held.size));
            if (made == nullptr)
                return E_OUTOFMEMORY;
            if (held.size > 0)
                std::memcpy(made, held.data, held.size);
            *copy = made;
            *count = held.count;
            return S_OK;
        },
        [&] {
            *copy = nullptr;
            *count = 0;
        });
}

HRESULT AttributeList::GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) {
    return ReadItemCopy("IMFAttributes::GetAllocatedString", key, VT_LPWSTR, value, length,
                        [](const PROPVARIANT& item) {
                            // For "abc" this copies 4 characters and reports 3; the cast makes the
                            // byte count a SIZE_T sum rather than a UINT32 one.
                            const UINT32 textLength = WideLength(item.pwszVal);
                            // The copy holds the terminator, the length does not count it.
                            return ItemBytes{item.pwszVal,
                                             (static_cast<SIZE_T>(textLength) + 1) * sizeof(WCHAR),
                                             textLength};
                        });
}

HRESULT AttributeList::GetBlobSize(REFGUID key, UINT32* size) {
    return ReadItem("IMFAttributes::GetBlobSize", key, VT_VECTOR | VT_UI1, size,
                    [](const PROPVARIANT& item) { return item.caub.cElems; });
}

HRESULT AttributeList::GetBlob(REFGUID key, UINT8* buffer, UINT32 bufferSize, UINT32* size) {
    return UseItem("IMFAttributes::GetBlob", key, VT_VECTOR | VT_UI1, buffer != nullptr,
                   [&](const PROPVARIANT& item) {
                       return CopyOut(item.caub.pElems, item.caub.cElems, item.caub.cElems, buffer,
                                      bufferSize, size, E_NOT_SUFFICIENT_BUFFER);
                   });
}

HRESULT AttributeList::GetAllocatedBlob(REFGUID key, UINT8** buffer, UINT32* size) {
    return ReadItemCopy("IMFAttributes::GetAllocatedBlob", key, VT_VECTOR | VT_UI1, buffer, size,
                        [](const PROPVARIANT& item) {
                            return ItemBytes{item.caub.pElems, item.caub.cElems, item.caub.cElems};
                        });
}

HRESULT AttributeList::GetUnknown(REFGUID key, REFIID iid, LPVOID* object) {
    IUnknown* stored = nullptr;
    const HRESULT found = UseItem(
        "IMFAttributes::GetUnknown", key, VT_UNKNOWN, object != nullptr,
        [&](const PROPVARIANT& item) {
            stored = item.punkVal;
            // An item set to a null object holds no interface to ask for.
            if (stored == nullptr)
                return MF_E_INVALIDTYPE;
            // The extra reference keeps the object alive once the lock is gone, even if another
            // thread deletes or replaces the item before QueryInterface runs.
            stored->AddRef();
            return S_OK;
        },
        [&] { *object = nullptr; });
    if (FAILED(found))
        return found;
    // Asked outside the lock: QueryInterface is foreign code that may use this store.
    const HRESULT hr = stored->QueryInterface(iid, object);
    // Drops only that temporary reference; on success the caller holds the one QueryInterface
    // added.
    stored->Release();
    return hr;
}

// Every setter: the call's injected fault, then `fill` gives the item of `kind` its value,
// or fails before the store is touched.
template <class Fill>
HRESULT AttributeList::StoreItem(const char* call, REFGUID key, VARTYPE kind, Fill fill) {
    if (HRESULT hr = InjectedFault(call); FAILED(hr))
        return hr;
    PROPVARIANT item;
    PropVariantInit(&item);
    item.vt = kind;
    // A failing `fill` must leave nothing allocated or referenced in `item`, because this path
    // returns without clearing it.
    if (HRESULT hr = fill(item); FAILED(hr))
        return hr;
    return Store(key, item);
}

HRESULT AttributeList::SetUINT32(REFGUID key, UINT32 value) {
    return StoreItem("IMFAttributes::SetUINT32", key, VT_UI4, [value](PROPVARIANT& item) {
        item.ulVal = value;
        return S_OK;
    });
}

HRESULT AttributeList::SetUINT64(REFGUID key, UINT64 value) {
    return StoreItem("IMFAttributes::SetUINT64", key, VT_UI8, [value](PROPVARIANT& item) {
        item.uhVal.QuadPart = value;
        return S_OK;
    });
}

HRESULT AttributeList::SetDouble(REFGUID key, double value) {
    return StoreItem("IMFAttributes::SetDouble", key, VT_R8, [value](PROPVARIANT& item) {
        item.dblVal = value;
        return S_OK;
    });
}

HRESULT AttributeList::SetGUID(REFGUID key, REFGUID value) {
    return StoreItem("IMFAttributes::SetGUID", key, VT_CLSID, [&value](PROPVARIANT& item) {
        // VT_CLSID stores a pointer, so the GUID needs its own block; it comes from CoTaskMemAlloc
        // to match how PropVariantClear frees it.
        item.puuid = static_cast<CLSID*>(CoTaskMemAlloc(sizeof(CLSID)));
        if (item.puuid == nullptr)
            return E_OUTOFMEMORY;
        *item.puuid = value;
        return S_OK;
    });
}

HRESULT AttributeList::SetString(REFGUID key, LPCWSTR value) {
    return StoreItem("IMFAttributes::SetString", key, VT_LPWSTR, [value](PROPVARIANT& item) {
        if (value == nullptr)
            return E_POINTER;
        // Counts the terminator in: "abc" takes 4 times sizeof(WCHAR) bytes, and the getters
        // depend on the terminator being stored.
        const SIZE_T bytes = (static_cast<SIZE_T>(WideLength(value)) + 1) * sizeof(WCHAR);
        item.pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        if (item.pwszVal == nullptr)
            return E_OUTOFMEMORY;
        std::memcpy(item.pwszVal, value, bytes);
        return S_OK;
    });
}

HRESULT AttributeList::SetBlob(REFGUID key, const UINT8* buffer, UINT32 size) {
    return StoreItem("IMFAttributes::SetBlob", key, VT_VECTOR | VT_UI1, [&](PROPVARIANT& item) {
        // A null buffer with size 0 is accepted and stores an empty blob; a null buffer with any
        // other size is refused before the store changes.
        if (buffer == nullptr && size > 0)
            return E_POINTER;
        if (size > 0) {
            item.caub.pElems = static_cast<UINT8*>(CoTaskMemAlloc(size));
            if (item.caub.pElems == nullptr)
                return E_OUTOFMEMORY;
            std::memcpy(item.caub.pElems, buffer, size);
        }
        item.caub.cElems = size;
        return S_OK;
    });
}

HRESULT AttributeList::SetUnknown(REFGUID key, IUnknown* object) {
    return StoreItem("IMFAttributes::SetUnknown", key, VT_UNKNOWN, [object](PROPVARIANT& item) {
        // A null object is stored as an item too: the key then exists with kind VT_UNKNOWN, but
        // GetUnknown answers MF_E_INVALIDTYPE.
        item.punkVal = object;
        // This reference belongs to the item; Store passes it to the list, or releases it if the
        // insertion fails.
        if (object != nullptr)
            object->AddRef();
        return S_OK;
    });
}

}  // namespace velmora::kest::portable
