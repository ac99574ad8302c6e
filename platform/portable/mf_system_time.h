// The Media Foundation system clock.
#pragma once

#include "platform/portable/win32_types.h"

using MFTIME = LONGLONG;

extern "C" {
// The layer's clock in 100-nanosecond units; follows the manual clock in tests.
MFTIME MFGetSystemTime();
}
