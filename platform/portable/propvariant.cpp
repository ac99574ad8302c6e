/*
 * Initialises, releases and duplicates PROPVARIANT values, with the tag vt deciding how each is
 * treated. Plain kinds live wholly in the union, class ids, strings and byte vectors own a
 * task-memory block, and VT_UNKNOWN owns a COM reference. PropVariantCopy gives the new value its
 * own block or reference, which PropVariantClear later gives back, so a kind added to one switch
 * must be added to the other.
 */
#include "platform/portable/propvariant.h"

#include <cstring>

#include "platform/portable/fault_injection.h"

namespace {

// Kinds whose whole value sits in the union, so a copy of the bytes is a full copy.
bool IsPlainKind(VARTYPE vt) {
    switch (vt) {
        case VT_EMPTY:
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_I8:
        case VT_UI8:
        case VT_R4:
        case VT_R8:
        case VT_BOOL:
        case VT_ERROR:
            return true;
        // A kind not listed counts as not plain, so copy and clear refuse it unless they have a
        // case of their own for it.
        default:
            return false;
    }
}

// Counts the units before the terminator; the text must be non-null and terminated.
SIZE_T WideLength(const WCHAR* text) {
    SIZE_T length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

}  // namespace

// All bytes zero means vt is VT_EMPTY and the pointers are null. The old content is not released,
// so a value that owns something goes through PropVariantClear instead.
extern "C" void PropVariantInit(PROPVARIANT* pvar) {
    std::memset(pvar, 0, sizeof(*pvar));
}

extern "C" HRESULT PropVariantClear(PROPVARIANT* pvar) {
    if (pvar == nullptr)
        return S_OK;
    switch (pvar->vt) {
        case VT_CLSID:
            CoTaskMemFree(pvar->puuid);
            break;
        case VT_LPWSTR:
            CoTaskMemFree(pvar->pwszVal);
            break;
        case VT_VECTOR | VT_UI1:
            CoTaskMemFree(pvar->caub.pElems);
            break;
        case VT_UNKNOWN:
            if (pvar->punkVal != nullptr)
                pvar->punkVal->Release();
            break;
        default:
            // Left untouched: freeing a value of an unknown kind could free the wrong thing.
            if (!IsPlainKind(pvar->vt))
                return STG_E_INVALIDPARAMETER;
            break;
    }
    // Resetting the tag and the pointer makes a second clear find VT_EMPTY and free nothing twice.
    PropVariantInit(pvar);
    return S_OK;
}

// The destination is overwritten without being looked at, so the caller must first clear a value
// it still owns.
extern "C" HRESULT PropVariantCopy(PROPVARIANT* pvarDest, const PROPVARIANT* pvarSrc) {
    if (pvarDest == nullptr || pvarSrc == nullptr)
        return E_INVALIDARG;
    if (HRESULT hr = velmora::kest::portable::InjectedFault("PropVariantCopy"); FAILED(hr))
        return hr;
    // The copy is built in a local and assigned at the end, so a failure leaves pvarDest as it
    // was. Until a case below replaces it, a pointer in here still belongs to the source.
    PROPVARIANT copy = *pvarSrc;
    switch (pvarSrc->vt) {
        case VT_CLSID: {
            if (pvarSrc->puuid == nullptr)
                break;
            copy.puuid = static_cast<CLSID*>(CoTaskMemAlloc(sizeof(CLSID)));
            if (copy.puuid == nullptr)
                return E_OUTOFMEMORY;
            *copy.puuid = *pvarSrc->puuid;
            break;
        }
        case VT_LPWSTR: {
            if (pvarSrc->pwszVal == nullptr)
                break;
            // The terminator is copied too: "abc" takes (3 + 1) * 2 = 8 bytes.
            const SIZE_T bytes = (WideLength(pvarSrc->pwszVal) + 1) * sizeof(WCHAR);
            copy.pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
            if (copy.pwszVal == nullptr)
                return E_OUTOFMEMORY;
            std::memcpy(copy.pwszVal, pvarSrc->pwszVal, bytes);
            break;
        }
        case VT_VECTOR | VT_UI1: {
            const ULONG count = pvarSrc->caub.cElems;
            if (count == 0) {
                // Nulled so that the copy does not share a block the source may still hold, which
                // both would then free.
                copy.caub.pElems = nullptr;
                break;
            }
            // A count above zero with no elements contradicts itself and would be read through
            // null below.
            if (pvarSrc->caub.pElems == nullptr)
                return STG_E_INVALIDPARAMETER;
            copy.caub.pElems = static_cast<UCHAR*>(CoTaskMemAlloc(count));
            if (copy.caub.pElems == nullptr)
                return E_OUTOFMEMORY;
            std::memcpy(copy.caub.pElems, pvarSrc->caub.pElems, count);
            break;
        }
        case VT_UNKNOWN:
            // Both values point to the same object; the added reference pays for the Release that
            // clearing the copy will make.
            if (copy.punkVal != nullptr)
                copy.punkVal->AddRef();
            break;
        default:
            if (!IsPlainKind(pvarSrc->vt))
                return DISP_E_BADVARTYPE;
            break;
    }
    *pvarDest = copy;
    return S_OK;
}
