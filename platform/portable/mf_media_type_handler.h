// The media type handler behind a stream descriptor: its fixed list of offered types and
// the current one.
#pragma once

#include "platform/portable/mf_descriptors.h"

namespace velmora::kest::portable {

// A handler over `count` types (none of them null), in order, with no current type. Its
// creator, MFCreateStreamDescriptor, carries the fault-injection point.
HRESULT CreateMediaTypeHandler(DWORD count, IMFMediaType* const* types,
                               IMFMediaTypeHandler** handler);

}  // namespace velmora::kest::portable
