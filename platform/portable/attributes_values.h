// What an attribute value may be, and when two of them are the same.
#pragma once

#include "platform/portable/propvariant.h"

namespace velmora::kest::portable {

// The seven kinds of MF_ATTRIBUTE_TYPE; a store refuses every other kind.
bool IsAttributeKind(VARTYPE vt);

// Same kind and same value; strings, GUIDs and blobs by content, objects by identity.
bool AttributeValuesEqual(const PROPVARIANT& a, const PROPVARIANT& b);

}  // namespace velmora::kest::portable
