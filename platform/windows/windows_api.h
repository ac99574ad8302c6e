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
#include <ks.h>
// clang-format on
