// The one header set through which the core sees the Windows and Media Foundation API.
// On Windows it is the SDK (MinGW) headers plus what they lack; elsewhere the project's
// own portable layer declares and implements the same names.
#pragma once

#ifdef _WIN32
#include "platform/windows/windows_api.h"
#else
#include "platform/portable/portable_api.h"
#endif

#include "platform/wide.h"
