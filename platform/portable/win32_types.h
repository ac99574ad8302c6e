// Win32 base types, result codes and GUIDs, in the Windows x64 (LLP64) data model so that
// a client compiled from its own declarations can drive the portable library.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using UINT8 = std::uint8_t;
using WORD = std::uint16_t;
using USHORT = std::uint16_t;
using UINT16 = std::uint16_t;
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using UINT32 = std::uint32_t;
using LONG = std::int32_t;
using INT = std::int32_t;
using INT32 = std::int32_t;
using BOOL = std::int32_t;
using HRESULT = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using INT64 = std::int64_t;
using UINT64 = std::uint64_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using SHORT = std::int16_t;
using CHAR = char;
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using PWSTR = WCHAR*;
using PCWSTR = const WCHAR*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using HANDLE = void*;
using HMODULE = void*;
using HINSTANCE = void*;
using HLOCAL = void*;
using FLOAT = float;
using DOUBLE = double;
using LCID = DWORD;
using VARTYPE = std::uint16_t;

// On LP64 systems a plain long has 8 bytes, so these names must stay on fixed-width types;
// widening one would change struct layouts and call signatures shared with clients.
static_assert(sizeof(ULONG) == 4 && sizeof(LONG) == 4 && sizeof(HRESULT) == 4, "LLP64");

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

#define WINAPI
#define STDMETHODCALLTYPE
// C linkage keeps the exported name unmangled, so a client with its own declarations can link to
// it; such functions cannot be overloaded.
#define STDAPI extern "C" HRESULT
#define STDAPICALLTYPE
#define CALLBACK

// Both views share the same 8 bytes, with LowPart first, so they agree on a little-endian machine:
// LowPart 1 and HighPart 2 read as QuadPart 0x200000001. HighPart is signed because it carries the
// sign of the whole value.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
// 4 + 2 + 2 + 8 bytes leave no padding, which the bytewise comparison in IsEqualGUID depends on.
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;

// Every byte of a GUID belongs to a field, so comparing all 16 gives the same answer as comparing
// field by field, with no padding to cause false differences.
inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    const auto* pa = reinterpret_cast<const std::uint8_t*>(&a);
    const auto* pb = reinterpret_cast<const std::uint8_t*>(&b);
    for (int i = 0; i < 16; ++i) {
        if (pa[i] != pb[i])
            return false;
    }
    return true;
}
inline bool IsEqualIID(REFIID a, REFIID b) {
    return IsEqualGUID(a, b);
}
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) {
    return IsEqualGUID(a, b);
}
// IID and CLSID are aliases of GUID, so this one operator serves them as well.
inline bool operator==(REFGUID a, REFGUID b) {
    return IsEqualGUID(a, b);
}

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Result codes.
#define KEST_HRESULT(value) static_cast<HRESULT>(static_cast<std::uint32_t>(value))
constexpr HRESULT S_OK = 0;
// Not negative, so SUCCEEDED accepts it; a caller that must tell it from S_OK has to compare the
// value itself.
constexpr HRESULT S_FALSE = 1;
// The literal does not fit a signed 32-bit type, so the macro goes through uint32_t and yields a
// negative number, here -2147467263.
constexpr HRESULT E_NOTIMPL = KEST_HRESULT(0x80004001);
constexpr HRESULT E_NOINTERFACE = KEST_HRESULT(0x80004002);
constexpr HRESULT E_POINTER = KEST_HRESULT(0x80004003);
constexpr HRESULT E_ABORT = KEST_HRESULT(0x80004004);
constexpr HRESULT E_FAIL = KEST_HRESULT(0x80004005);
constexpr HRESULT E_UNEXPECTED = KEST_HRESULT(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = KEST_HRESULT(0x80070005);
constexpr HRESULT E_HANDLE = KEST_HRESULT(0x80070006);
constexpr HRESULT E_OUTOFMEMORY = KEST_HRESULT(0x8007000E);
constexpr HRESULT E_INVALIDARG = KEST_HRESULT(0x80070057);
constexpr HRESULT E_NOT_SUFFICIENT_BUFFER = KEST_HRESULT(0x8007007A);
constexpr HRESULT CLASS_E_NOAGGREGATION = KEST_HRESULT(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = KEST_HRESULT(0x80040111);

// The top bit of a result code marks failure, and as the sign bit it makes every failure negative.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// Zero stays S_OK and a negative value, already a failed HRESULT, passes unchanged. A positive
// code keeps its low 16 bits under 0x8007: 183 is 0xB7 and becomes 0x800700B7.
constexpr HRESULT HRESULT_FROM_WIN32(std::int64_t code) {
    return code <= 0 ? static_cast<HRESULT>(code)
                     : KEST_HRESULT((static_cast<std::uint32_t>(code) & 0xFFFFu) | 0x80070000u);
}
// Drops the upper half without looking at it: E_INVALIDARG gives 87, a Win32 code, but E_FAIL
// gives 0x4005, which is not one. Check the upper half before treating the result as a Win32
// error.
constexpr DWORD HRESULT_CODE(HRESULT hr) {
    return static_cast<DWORD>(hr) & 0xFFFFu;
}

// Win32 error codes the layer reports.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
// This is the code that HRESULT_FROM_WIN32 turns into E_OUTOFMEMORY; ERROR_NOT_ENOUGH_MEMORY
// becomes 0x80070008 instead, which a comparison with E_OUTOFMEMORY misses.
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_SET_NOT_FOUND = 1170;
constexpr DWORD ERROR_INVALID_SECURITY_DESCR = 1338;
constexpr DWORD ERROR_INVALID_ACL = 1336;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_INVALID_ADDRESS = 487;
constexpr DWORD ERROR_MAPPED_ALIGNMENT = 1132;
constexpr DWORD ERROR_UNKNOWN_REVISION = 1305;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_REGISTRY_CORRUPT = 1015;
constexpr DWORD ERROR_KEY_DELETED = 1018;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

extern "C" {
DWORD GetLastError();
void SetLastError(DWORD code);
}
