// The performance counter.
#pragma once

#include "platform/portable/win32_types.h"

extern "C" {
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
// Divide a difference of two counter readings by this for seconds.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
}
