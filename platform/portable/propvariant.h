// PROPVARIANT with the kinds attribute stores use.
#pragma once

#include <cstddef>

#include "platform/portable/com.h"
#include "platform/portable/win32_types.h"

using UCHAR = unsigned char;

// VT_VECTOR is a flag joined to an element kind: VT_VECTOR | VT_UI1 is 0x1000 + 0x11 = 0x1011, the
// tag of a byte array.
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_LPWSTR = 31,
    VT_CLSID = 72,
    VT_VECTOR = 0x1000,
};

// A counted byte array. PropVariantClear frees pElems with CoTaskMemFree, so the block must come
// from CoTaskMemAlloc.
struct CAUB {
    ULONG cElems;
    UCHAR* pElems;
};

// vt tells which union member is valid, so the two must be set together; a wrong tag could make
// PropVariantClear free a number as a pointer.
struct PROPVARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        char cVal;
        UCHAR bVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        LARGE_INTEGER hVal;
        ULARGE_INTEGER uhVal;
        DOUBLE dblVal;
        CLSID* puuid;
        LPWSTR pwszVal;
        IUnknown* punkVal;
        CAUB caub;
    };
};
// The tag and reserved words take 8 bytes, and the largest member, CAUB, takes 16 with its
// padding.
static_assert(sizeof(PROPVARIANT) == 24, "Windows x64 layout");
static_assert(offsetof(PROPVARIANT, hVal) == 8, "value at offset 8");

using REFPROPVARIANT = const PROPVARIANT&;

// What PropVariantCopy and PropVariantClear answer for a kind they do not handle.
constexpr HRESULT DISP_E_BADVARTYPE = KEST_HRESULT(0x80020008);
constexpr HRESULT STG_E_INVALIDPARAMETER = KEST_HRESULT(0x80030057);

extern "C" {
void PropVariantInit(PROPVARIANT* pvar);
HRESULT PropVariantClear(PROPVARIANT* pvar);
HRESULT PropVariantCopy(PROPVARIANT* pvarDest, const PROPVARIANT* pvarSrc);
}
