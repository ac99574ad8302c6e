// The library's four entry points: all that a host ever calls by name.
#pragma once

#include "platform/api.h"
#include "platform/export.h"

extern "C" {
KEST_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
KEST_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow();
KEST_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer();
KEST_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer();
}
