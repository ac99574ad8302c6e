// Everything the core uses of the Windows and Media Foundation API, for targets without it.
#pragma once

#include "platform/portable/clock.h"
#include "platform/portable/com.h"
#include "platform/portable/file_mapping.h"
#include "platform/portable/mf_attributes.h"
#include "platform/portable/mf_errors.h"
#include "platform/portable/propvariant.h"
#include "platform/portable/security.h"
#include "platform/portable/win32_types.h"
