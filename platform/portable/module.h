// The module services the library uses: its own file path, and the loader notification
// switch that has nothing to switch here.
#pragma once

#include "platform/portable/win32_types.h"

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

extern "C" {
// The full path, in UTF-16, of the loaded object that contains the address `hModule`, or
// of the main program for null. Windows' truncation rule: a buffer too small receives
// nSize - 1 characters and a NUL, and the call returns nSize with
// ERROR_INSUFFICIENT_BUFFER; 0 and the last error on failure.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
// No thread notifications are ever sent on this target.
BOOL DisableThreadLibraryCalls(HMODULE hLibModule);
}
