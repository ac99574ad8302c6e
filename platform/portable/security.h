// Security descriptors: the SDDL conversion, kept to what a section's access rule needs.
#pragma once

#include "platform/portable/win32_types.h"

using PSECURITY_DESCRIPTOR = void*;

// A pointer to this struct crosses the boundary to callers built with their own Win32
// declarations, so the order and width of the fields are fixed.
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using PSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
// Alignment gives 24: nLength takes 4 bytes plus 4 of padding, the pointer 8, and bInheritHandle 4
// plus 4 of tail padding.
static_assert(sizeof(SECURITY_ATTRIBUTES) == 24, "Windows x64 layout");

constexpr DWORD SDDL_REVISION_1 = 1;

extern "C" {
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR StringSecurityDescriptor,
                                                          DWORD StringSDRevision,
                                                          PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                          ULONG* SecurityDescriptorSize);
}
