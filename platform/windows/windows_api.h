#pragma once

#include <ks.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfobjects.h>
#include <objbase.h>
#include <sddl.h>
#include <windows.h>
