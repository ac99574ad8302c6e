// Everything the core uses of the Windows and Media Foundation API, for targets without it.
#pragma once

#include "platform/portable/clock.h"
#include "platform/portable/com.h"
#include "platform/portable/file_mapping.h"
#include "platform/portable/mf_async.h"
#include "platform/portable/mf_attributes.h"
#include "platform/portable/mf_buffer.h"
#include "platform/portable/mf_descriptors.h"
#include "platform/portable/mf_errors.h"
#include "platform/portable/mf_events.h"
#include "platform/portable/mf_sample.h"
#include "platform/portable/mf_source_interfaces.h"
#include "platform/portable/mf_system_time.h"
#include "platform/portable/propvariant.h"
#include "platform/portable/security.h"
#include "platform/portable/win32_types.h"
