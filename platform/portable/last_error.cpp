#include "platform/portable/win32_types.h"

namespace {
// Initial-exec: the camera library is loaded with dlopen and unloaded with dlclose, and a
// dynamic TLS block of an unloaded library is left behind in LeakSanitizer's thread records,
// which then crashes its scan at exit. Four bytes fit the static TLS that glibc keeps spare.
[[gnu::tls_model("initial-exec")]] thread_local DWORD lastError = ERROR_SUCCESS;
}  // namespace

extern "C" DWORD GetLastError() {
    return lastError;
}
extern "C" void SetLastError(DWORD code) {
    lastError = code;
}
