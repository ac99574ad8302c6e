// Module paths from the dynamic loader: the object that maps an address, or the main
// program through /proc/self/exe, whose name the loader keeps only as typed.
#include "platform/portable/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "platform/portable/fault_injection.h"
#include "platform/portable/module_path_override.h"
#include "platform/portable/utf16_from_utf8.h"

namespace velmora::kest::portable {
namespace {

std::mutex overrideMutex;
std::optional<std::u16string>& OverrideSlot() {
    static auto* slot = new std::optional<std::u16string>;  // never destroyed: used until exit
    return *slot;
}

DWORD FailWith(DWORD error) {
    SetLastError(error);
    return 0;
}

DWORD MainProgramPath(std::string& path) {
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_GEN_FAILURE;
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            path = std::move(buffer);
            return ERROR_SUCCESS;
        }
        buffer.resize(buffer.size() * 2);
    }
}

DWORD LoadedObjectPath(HMODULE module, std::string& path) {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(module, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr)
        return ERROR_MOD_NOT_FOUND;
    // The loader names the main program with an empty string.
    if (map->l_name == nullptr || map->l_name[0] == '\0')
        return MainProgramPath(path);
    path = map->l_name;
    if (path.front() != '/') {
        // A library loaded by a relative name was found from the working directory.
        std::string directory(256, '\0');
        while (getcwd(directory.data(), directory.size()) == nullptr) {
            if (errno != ERANGE)
                return ERROR_GEN_FAILURE;
            directory.resize(directory.size() * 2);
        }
        directory.resize(directory.find('\0'));
        path = directory + "/" + path;
    }
    return ERROR_SUCCESS;
}

DWORD ModulePath(HMODULE module, std::u16string& path) {
    if (std::optional<std::u16string> fixed = ModulePathOverride()) {
        path = std::move(*fixed);
        return ERROR_SUCCESS;
    }
    std::string utf8;
    DWORD error = module == nullptr ? MainProgramPath(utf8) : LoadedObjectPath(module, utf8);
    if (error != ERROR_SUCCESS)
        return error;
    // A name that is not UTF-8 has no faithful wide form; a lossy one would name another file.
    return Utf16FromUtf8(utf8, path) ? ERROR_SUCCESS : ERROR_NO_UNICODE_TRANSLATION;
}

}  // namespace

void SetModulePathOverride(std::optional<std::u16string> path) {
    std::lock_guard lock(overrideMutex);
    OverrideSlot() = std::move(path);
}

std::optional<std::u16string> ModulePathOverride() {
    std::lock_guard lock(overrideMutex);
    return OverrideSlot();
}

}  // namespace velmora::kest::portable

extern "C" DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    using namespace velmora::kest::portable;
    if (HRESULT hr = InjectedFault("GetModuleFileNameW"); FAILED(hr))
        return FailWith(HRESULT_CODE(hr));
    if (lpFilename == nullptr && nSize != 0)
        return FailWith(ERROR_INVALID_PARAMETER);
    std::u16string path;
    try {
        if (DWORD error = ModulePath(hModule, path); error != ERROR_SUCCESS)
            return FailWith(error);
    } catch (const std::bad_alloc&) {
        return FailWith(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (path.size() < nSize) {
        path.copy(lpFilename, path.size());
        lpFilename[path.size()] = u'\0';
        return static_cast<DWORD>(path.size());
    }
    if (nSize == 0)
        return FailWith(ERROR_INSUFFICIENT_BUFFER);
    path.copy(lpFilename, nSize - 1);
    lpFilename[nSize - 1] = u'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
}

extern "C" BOOL DisableThreadLibraryCalls(HMODULE hLibModule) {
    (void)hLibModule;
    return TRUE;
}
