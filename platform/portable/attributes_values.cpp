/*
 * Tells which variant types an attribute may hold and when two values match. Types are compared
 * before contents, so a UINT32 of 5 differs from a UINT64 of 5.
 */
#include "platform/portable/attributes_values.h"

#include <cstring>

#include "platform/portable/mf_attributes.h"

namespace velmora::kest::portable {
namespace {

bool WideEqual(const WCHAR* a, const WCHAR* b) {
    // Null matches only null, so a null string differs from an empty one.
    if (a == nullptr || b == nullptr)
        return a == b;
    for (;; ++a, ++b) {
        if (*a != *b)
            return false;
        if (*a == 0)
            return true;
    }
}

}  // namespace

bool IsAttributeKind(VARTYPE vt) {
    switch (vt) {
        case MF_ATTRIBUTE_UINT32:
        case MF_ATTRIBUTE_UINT64:
        case MF_ATTRIBUTE_DOUBLE:
        case MF_ATTRIBUTE_GUID:
        case MF_ATTRIBUTE_STRING:
        case MF_ATTRIBUTE_BLOB:
        case MF_ATTRIBUTE_IUNKNOWN:
            return true;
        default:
            return false;
    }
}

bool AttributeValuesEqual(const PROPVARIANT& a, const PROPVARIANT& b) {
    if (a.vt != b.vt)
        return false;
    switch (a.vt) {
        case VT_UI4:
            return a.ulVal == b.ulVal;
        case VT_UI8:
            return a.uhVal.QuadPart == b.uhVal.QuadPart;
        case VT_R8:
            // Floating-point comparison: 0.0 equals -0.0, and a NaN does not equal even itself.
            return a.dblVal == b.dblVal;
        case VT_CLSID:
            if (a.puuid == nullptr || b.puuid == nullptr)
                return a.puuid == b.puuid;
            return IsEqualGUID(*a.puuid, *b.puuid);
        case VT_LPWSTR:
            return WideEqual(a.pwszVal, b.pwszVal);
        case VT_VECTOR | VT_UI1:
            // Equal lengths keep memcmp inside both blobs, and empty blobs match without their
            // pointers being read.
            return a.caub.cElems == b.caub.cElems &&
                   (a.caub.cElems == 0 ||
                    std::memcmp(a.caub.pElems, b.caub.pElems, a.caub.cElems) == 0);
        case VT_UNKNOWN:
            return a.punkVal == b.punkVal;
        // Other kinds, VT_EMPTY included, are unequal even to themselves.
        default:
            return false;
    }
}

}  // namespace velmora::kest::portable
