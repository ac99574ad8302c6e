// The two formats the camera offers: 1920x1080, progressive, 60/1, square pixels.
#pragma once

#include "platform/api.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera {

// A new media type for MFVideoFormat_NV12 or (any other subtype) MFVideoFormat_RGB32, or
// an empty reference when the type or its major type or subtype cannot be set. Later
// attributes that cannot be set are left out.
ComPtr<IMFMediaType> CreateVideoMediaType(REFGUID subtype);

}  // namespace velmora::kest::camera
