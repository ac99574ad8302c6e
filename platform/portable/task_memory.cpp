#include <cstdlib>

#include "platform/portable/com.h"

// Both allocators are the C heap, so memory handed across copies of the layer (the
// library's and a client's) is freed by the same allocator that made it.
extern "C" void* CoTaskMemAlloc(SIZE_T cb) {
    return std::malloc(cb == 0 ? 1 : cb);
}
extern "C" void CoTaskMemFree(void* pv) {
    std::free(pv);
}
extern "C" HLOCAL LocalFree(HLOCAL hMem) {
    std::free(hMem);
    return nullptr;
}
