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

HRESULT AttributeList::GetUINT32(REFGUID key, UINT32* value) {
    if (HRESULT hr = InjectedFault("IMFAttributes::GetUINT32"); FAILED(hr))
        return hr;
    if (value == nullptr)
        return E_POINTER;
    AttributesGuard guard(lock_);
    Item* item = nullptr;
    if (HRESULT hr = FindTyped(key, VT_UI4, &item); FAILED(hr))
        return hr;
    *value = item->value.ulVal;
    return S_OK;
}

HRESULT AttributeList::GetUINT64(REFGUID key, UINT64* value) {
    if (HRESULT hr = InjectedFault("IMFAttributes::GetUINT64"); FAILED(hr))
        return hr;
    if (value == nullptr)
        return E_POINTER;
    AttributesGuard guard(lock_);
    Item* item = nullptr;
    if (HRESULT hr = FindTyped(key, VT_UI8, &item); FAILED(hr))
        return hr;
    *value = item->value.uhVal.QuadPart;
    return S_OK;
}

HRESULT AttributeList::GetDouble(REFGUID key, double* value) {
    if (HRESULT hr = InjectedFault("IMFAttributes::GetDouble"); FAILED(hr))
        return hr;
    if (value == nullptr)
        return E_POINTER;
    AttributesGuard guard(lock_);
    Item* item = nullptr;
    if (HRESULT hr = FindTyped(key, VT_R8, &item); FAILED(hr))
        return hr;
    *value = item->value.dblVal;
    return S_OK;
}

HRESULT AttributeList::GetGUID(REFGUID key, GUID* value) {
    if (HRESULT hr = InjectedFault("IMFAttributes::GetGUID"); FAILED(hr))
        return hr;
    if (value == nullptr)
        return E_POINTER;
    AttributesGuard guard(lock_);
    Item* item = nullptr;
    if (HRESULT hr = FindTyped(key, VT_CLSID, &item); FAILED(hr))
        return hr;
    *value = *item->value.puuid;
    return S_OK;
}

HRESULT AttributeList::GetStringLength(REFGUID key, UINT32* length) {
    if (HRESULT hr = InjectedFault("IMFAttributes::GetStringLength"); FAILED(hr))
        return hr;
    if (length == nullptr)
        return E_POINTER;
    AttributesGuard guard(lock_);
    Item* item = nullptr;
    if (HRESULT hr = FindTyped(key, VT_LPWSTR, &item); FAILED(hr))
        return hr;
    *length = WideLength(item->value.pwszVal);
    return S_OK;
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

HRESULT AttributeList::GetAllocatedString(REFGUID key, LPWSTR* value, UINT32* length) {
    if (HRESULT hr = InjectedFault("IMFAttributes::GetAllocatedString"); FAILED(hr))
        return hr;
    if (value == nullptr || length == nullptr)
        return E_POINTER;
    *value = nullptr;
    *length = 0;
    AttributesGuard guard(lock_);
    Item* item = nullptr;
    if (HRESULT hr = FindTyped(key, VT_LPWSTR, &item); FAILED(hr))
        return hr;
    const UINT32 textLength = WideLength(item->value.pwszVal);
    const SIZE_T bytes = (static_cast<SIZE_T>(textLength) + 1) * sizeof(WCHAR);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(copy, item->value.pwszVal, bytes);
    *value = copy;
    *length = textLength;
    return S_OK;
}

HRESULT AttributeList::GetBlobSize(REFGUID key, UINT32* size) {
    if (HRESULT hr = InjectedFault("IMFAttributes::GetBlobSize"); FAILED(hr))
        return hr;
    if (size == nullptr)
        return E_POINTER;
    AttributesGuard guard(lock_);
    Item* item = nullptr;
    if (HRESULT hr = FindTyped(key, VT_VECTOR | VT_UI1, &item); FAILED(hr))
        return hr;
    *size = item->value.caub.cElems;
    return S_OK;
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
    if (HRESULT hr = InjectedFault("IMFAttributes::GetAllocatedBlob"); FAILED(hr))
        return hr;
    if (buffer == nullptr || size == nullptr)
        return E_POINTER;
    *buffer = nullptr;
    *size = 0;
    AttributesGuard guard(lock_);
    Item* item = nullptr;
    if (HRESULT hr = FindTyped(key, VT_VECTOR | VT_UI1, &item); FAILED(hr))
        return hr;
    const UINT32 blobSize = item->value.caub.cElems;
    auto* copy = static_cast<UINT8*>(CoTaskMemAlloc(blobSize));
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    if (blobSize > 0)
        std::memcpy(copy, item->value.caub.pElems, blobSize);
    *buffer = copy;
    *size = blobSize;
    return S_OK;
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

HRESULT AttributeList::SetUINT32(REFGUID key, UINT32 value) {
    if (HRESULT hr = InjectedFault("IMFAttributes::SetUINT32"); FAILED(hr))
        return hr;
    PROPVARIANT item;
    PropVariantInit(&item);
    item.vt = VT_UI4;
    item.ulVal = value;
    return Store(key, item);
}

HRESULT AttributeList::SetUINT64(REFGUID key, UINT64 value) {
    if (HRESULT hr = InjectedFault("IMFAttributes::SetUINT64"); FAILED(hr))
        return hr;
    PROPVARIANT item;
    PropVariantInit(&item);
    item.vt = VT_UI8;
    item.uhVal.QuadPart = value;
    return Store(key, item);
}

HRESULT AttributeList::SetDouble(REFGUID key, double value) {
    if (HRESULT hr = InjectedFault("IMFAttributes::SetDouble"); FAILED(hr))
        return hr;
    PROPVARIANT item;
    PropVariantInit(&item);
    item.vt = VT_R8;
    item.dblVal = value;
    return Store(key, item);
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
    if (HRESULT hr = InjectedFault("IMFAttributes::SetUnknown"); FAILED(hr))
        return hr;
    PROPVARIANT item;
    PropVariantInit(&item);
    item.vt = VT_UNKNOWN;
    item.punkVal = object;
    if (object != nullptr)
        object->AddRef();
    return Store(key, item);
}

}  // namespace velmora::kest::portable
