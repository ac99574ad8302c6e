#pragma once

// Marks the library's four exports. Windows exports them through the .def file; the
// portable library hides every other symbol.
#ifdef _WIN32
#define KEST_EXPORT
#else
#define KEST_EXPORT __attribute__((visibility("default")))
#endif
