#pragma once

// The SDK headers depend on their order: windows.h first.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <sddl.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfobjects.h>
// The user-mode IKsControl; it must come before ks.h, whose own is the kernel-mode one.
#include <devicetopology.h>
#include <ks.h>
#include <ksmedia.h>
#include <mftransform.h>
#include <d3d9types.h>
#include <evr.h>
#include "platform/windows/missing_media_stream2.h"
#include "platform/windows/missing_sample_allocator_control.h"
#include "platform/windows/missing_media_source2.h"
#include "platform/windows/missing_device_stream_attributes.h"
#include "platform/windows/missing_camera_profiles.h"
#include "platform/windows/sensor_interfaces.h"
#include "platform/windows/missing_video_capture_sample_allocator.h"
#include <wincodec.h>
#include <d2d1.h>
#include <dwrite.h>
// clang-format on
