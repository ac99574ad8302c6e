// The media types of the offered modes: progressive, square pixels, BT.709.
#pragma once

#include "pipeline/video_format.h"
#include "platform/api.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera {

// MFVideoFormat_NV12, MFVideoFormat_RGB32 or MFVideoFormat_YUY2.
const GUID& SubtypeOf(SampleFormat format);

// A new media type of `mode`, or an empty reference when the type or its major type or
// subtype cannot be set. Later attributes that cannot be set are left out.
ComPtr<IMFMediaType> CreateVideoMediaType(const VideoMode& mode);

// The offered mode that `type` stands for: the failure of reading its subtype, frame size
// or rate, or MF_E_INVALIDMEDIATYPE when it is none of them. A subtype other than NV12 and YUY2 is
// 32-bit RGB; a type without a frame size or rate has the first mode's.
HRESULT FindVideoMode(IMFMediaType* type, const VideoMode** mode);

}  // namespace velmora::kest::camera
