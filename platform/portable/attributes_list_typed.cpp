#include <cstring>

#include "platform/portable/attributes_list.h"
#include "platform/portable/fault_injection.h"
#include "platform/portable/mf_errors.h"

namespace velmora::kest::portable {
namespace {

UINT32 WideLength(const WCHAR* text) {
    UINT32 length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

}  // namespace

// The getters that hand out one value of the item: the call's injected fault, the pointer
// check, and the item of `kind`, all before `read` takes the value.
template <class Value, class Read>
HRESULT AttributeList::ReadItem(const char* call, REFGUID key, VARTYPE kind, Value* value,
                                Read read) {
    if (HRESULT hr = InjectedFault(call); FAILED(hr))
        return hr;
    if (value == nullptr)
        return E_POINTER;
    AttributesGuard guard(lock_);
    Item* item = nullptr;
    if (HRESULT hr = FindTyped(key, kind, &item); FAILED(hr))
        return hr;
    *value = read(item->value);
    return S_OK;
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
    return ReadItem("IMFAttributes::GetGUID", key, VT_CLSID, value,
                    [](const PROPVARIANT& item) { return *item.puuid; });
}

HRESULT AttributeList::GetStringLength(REFGUID key, UINT32* length) {
    return ReadItem("IMFAttributes::GetStringLength", key, VT_LPWSTR, length,
                    [](const PROPVARIANT& item) { return WideLength(item.pwszVal); });
}

HRESULT AttributeList::GetString(REFGUID key, LPWSTR buffer, UINT32 bufferLength, UINT32* length) {
    if (HRESULT hr = InjectedFault("IMFAttributes::GetString"); FAILED(hr))
        return hr;
    if (buffer == nullptr)
        return E_POINTER;
    AttributesGuard guard(lock_);
    Item* item = nullptr;
    if (HRESULT hr = FindTyped(key, VT_LPWSTR, &item); FAILED(hr))
        return hr;
    const UINT32 textLength = WideLength(item->value.pwszVal);
    if (length != nullptr)
        *length = textLength;
    // The buffer must hold the terminator as well.
    if (bufferLength <= textLength)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, item->value.pwszVal, (textLength + 1) * sizeof(WCHAR));
    return S_OK;
}

// The getters that hand out a copy of the item in memory of CoTaskMemAlloc, which the caller
// frees: `bytes` says where the copy comes from, how long it is and what count the caller gets.
template <class Element, class Bytes>
HRESULT AttributeList::ReadItemCopy(const char* call, REFGUID key, VARTYPE kind, Element** copy,
                                    UINT32* count, Bytes bytes) {
    if (HRESULT hr = InjectedFault(call); FAILED(hr))
        return hr;
    if (copy == nullptr || count == nullptr)
        return E_POINTER;
    *copy = nullptr;
    *count = 0;
    AttributesGuard guard(lock_);
    Item* item = nullptr;
    if (HRESULT hr = FindTyped(key, kind, &item); FAILED(hr))
        return hr;
    const ItemBytes held = bytes(item->value);
    auto* made = static_cast<Element*>(CoTaskMemAlloc(held.size));
    if (made == nullptr)
        return E_OUTOFMEMORY;
    if (held.size > 0)
        std::memcpy(made, held.data, held.size);
    *copy = made;
    *count = held.count;
    return S_OK;
}

HRESULT AttributeList::GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) {
    return ReadItemCopy("IMFAttributes::GetAllocatedString", key, VT_LPWSTR, value, length,
                        [](const PROPVARIANT& item) {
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
    if (HRESULT hr = InjectedFault("IMFAttributes::GetBlob"); FAILED(hr))
        return hr;
    if (buffer == nullptr)
        return E_POINTER;
    AttributesGuard guard(lock_);
    Item* item = nullptr;
    if (HRESULT hr = FindTyped(key, VT_VECTOR | VT_UI1, &item); FAILED(hr))
        return hr;
    const UINT32 blobSize = item->value.caub.cElems;
    if (size != nullptr)
        *size = blobSize;
    if (bufferSize < blobSize)
        return E_NOT_SUFFICIENT_BUFFER;
    if (blobSize > 0)
        std::memcpy(buffer, item->value.caub.pElems, blobSize);
    return S_OK;
}

HRESULT AttributeList::GetAllocatedBlob(REFGUID key, UINT8** buffer, UINT32* size) {
    return ReadItemCopy("IMFAttributes::GetAllocatedBlob", key, VT_VECTOR | VT_UI1, buffer, size,
                        [](const PROPVARIANT& item) {
                            return ItemBytes{item.caub.pElems, item.caub.cElems, item.caub.cElems};
                        });
}

HRESULT AttributeList::GetUnknown(REFGUID key, REFIID iid, LPVOID* object) {
    if (HRESULT hr = InjectedFault("IMFAttributes::GetUnknown"); FAILED(hr))
        return hr;
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    IUnknown* stored = nullptr;
    {
        AttributesGuard guard(lock_);
        Item* item = nullptr;
        if (HRESULT hr = FindTyped(key, VT_UNKNOWN, &item); FAILED(hr))
            return hr;
        stored = item->value.punkVal;
        // An item set to a null object holds no interface to ask for.
        if (stored == nullptr)
            return MF_E_INVALIDTYPE;
        stored->AddRef();
    }
    // Asked outside the lock: QueryInterface is foreign code that may use this store.
    const HRESULT hr = stored->QueryInterface(iid, object);
    stored->Release();
    return hr;
}

// The setters whose item owns nothing it allocated: the call's injected fault, then `fill`
// gives the item of `kind` its value.
template <class Fill>
HRESULT AttributeList::StoreItem(const char* call, REFGUID key, VARTYPE kind, Fill fill) {
    if (HRESULT hr = InjectedFault(call); FAILED(hr))
        return hr;
    PROPVARIANT item;
    PropVariantInit(&item);
    item.vt = kind;
    fill(item);
    return Store(key, item);
}

HRESULT AttributeList::SetUINT32(REFGUID key, UINT32 value) {
    return StoreItem("IMFAttributes::SetUINT32", key, VT_UI4,
                     [value](PROPVARIANT& item) { item.ulVal = value; });
}

HRESULT AttributeList::SetUINT64(REFGUID key, UINT64 value) {
    return StoreItem("IMFAttributes::SetUINT64", key, VT_UI8,
                     [value](PROPVARIANT& item) { item.uhVal.QuadPart = value; });
}

HRESULT AttributeList::SetDouble(REFGUID key, double value) {
    return StoreItem("IMFAttributes::SetDouble", key, VT_R8,
                     [value](PROPVARIANT& item) { item.dblVal = value; });
}

HRESULT AttributeList::SetGUID(REFGUID key, REFGUID value) {
    if (HRESULT hr = InjectedFault("IMFAttributes::SetGUID"); FAILED(hr))
        return hr;
    auto* copy = static_cast<CLSID*>(CoTaskMemAlloc(sizeof(CLSID)));
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    *copy = value;
    PROPVARIANT item;
    PropVariantInit(&item);
    item.vt = VT_CLSID;
    item.puuid = copy;
    return Store(key, item);
}

HRESULT AttributeList::SetString(REFGUID key, LPCWSTR value) {
    if (HRESULT hr = InjectedFault("IMFAttributes::SetString"); FAILED(hr))
        return hr;
    if (value == nullptr)
        return E_POINTER;
    const SIZE_T bytes = (static_cast<SIZE_T>(WideLength(value)) + 1) * sizeof(WCHAR);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(copy, value, bytes);
    PROPVARIANT item;
    PropVariantInit(&item);
    item.vt = VT_LPWSTR;
    item.pwszVal = copy;
    return Store(key, item);
}

HRESULT AttributeList::SetBlob(REFGUID key, const UINT8* buffer, UINT32 size) {
    if (HRESULT hr = InjectedFault("IMFAttributes::SetBlob"); FAILED(hr))
        return hr;
    if (buffer == nullptr && size > 0)
        return E_POINTER;
    UINT8* copy = nullptr;
    if (size > 0) {
        copy = static_cast<UINT8*>(CoTaskMemAlloc(size));
        if (copy == nullptr)
            return E_OUTOFMEMORY;
        std::memcpy(copy, buffer, size);
    }
    PROPVARIANT item;
    PropVariantInit(&item);
    item.vt = VT_VECTOR | VT_UI1;
    item.caub.cElems = size;
    item.caub.pElems = copy;
    return Store(key, item);
}

HRESULT AttributeList::SetUnknown(REFGUID key, IUnknown* object) {
    return StoreItem("IMFAttributes::SetUnknown", key, VT_UNKNOWN, [object](PROPVARIANT& item) {
        item.punkVal = object;
        if (object != nullptr)
            object->AddRef();
    });
}

}  // namespace velmora::kest::portable
