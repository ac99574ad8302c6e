#pragma once

// Wide literals are UTF-16 on both targets: WCHAR is wchar_t on Windows and char16_t
// elsewhere, so the literal's prefix follows the platform.
#ifdef _WIN32
#define KEST_WIDE_IMPL(text) L##text
#else
#define KEST_WIDE_IMPL(text) u##text
#endif
#define KEST_WIDE(text) KEST_WIDE_IMPL(text)
