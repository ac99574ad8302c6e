#include "server/module_path.h"

#include <new>
#include <vector>

#include "com/module_lifetime.h"

namespace velmora::kest::camera {

WideString GetModulePath() {
    try {
        std::vector<WCHAR> buffer(260, 0);
        for (;;) {
            const auto size = static_cast<DWORD>(buffer.size());
            const DWORD length = GetModuleFileNameW(ModuleHandle, buffer.data(), size);
            if (length == 0)
                return {};
            if (length < size)
                return WideString(buffer.data(), length);
            // Cut off: the call filled the whole buffer, so try one twice as long.
            buffer.resize(buffer.size() * 2, 0);
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_OUTOFMEMORY);
        return {};
    }
}

}  // namespace velmora::kest::camera
