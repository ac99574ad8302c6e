/*
 * Loads a library through the Win32 loader, finds its exports, and frees it again, handing the
 * module around as a plain pointer. Paths come in and go out as narrow strings in the ANSI code
 * page but are wide for the system calls, so the two converters sit on that border. A failed load
 * is explained by the system's own message, with the path filled in.
 */
#include "tools/camera_host/camera_module.h"

#include "platform/api.h"

namespace velmora::kest::camera::host {
namespace {

std::wstring Widen(const std::string& text) {
    // Passing -1 makes the returned length count the terminating null: "abc" gives 4, and the
    // final resize to 3 drops the null from the string.
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

std::string Narrow(const std::wstring& text) {
    const int length =
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(length - 1));
    return narrow;
}

// The system's text for `error`, its inserts ("%1 is not a valid Win32 application") filled
// with the file that failed: the inserts are ignored while formatting, since the system may
// ask for more than one argument.
std::string SystemMessage(DWORD error, const std::string& path) {
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its address
    // here, hence the cast below and the LocalFree at the end.
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = "error " + std::to_string(error);
    if (length > 0 && text != nullptr) {
        std::string described(text, length);
        while (!described.empty() && (described.back() == '\n' || described.back() == '\r' ||
                                      described.back() == ' ' || described.back() == '.'))
            described.pop_back();
        const std::string quoted = "\"" + path + "\"";
        // The search resumes behind the inserted path, so a path that itself contains "%1" is not
        // replaced again without end.
        for (std::size_t at = described.find("%1"); at != std::string::npos;
             at = described.find("%1", at + quoted.size()))
            described.replace(at, 2, quoted);
        message = described + " (" + message + ")";
    }
    if (text != nullptr)
        LocalFree(text);
    return message;
}

}  // namespace

std::string LibraryBesideHost() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return "KestCamera.dll";
        // A length equal to the buffer size means the path was cut off, so the buffer doubles and
        // the call is repeated.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    // Without a separator find_last_of gives npos, and npos + 1 is 0: the folder is then empty and
    // the bare file name remains.
    return Narrow(path.substr(0, path.find_last_of(L"\\/") + 1)) + "KestCamera.dll";
}

void* OpenCameraModule(const std::string& path, std::string& reason) {
    // A missing file must give the caller an answer, not a system dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryW(Widen(path).c_str());
    if (module == nullptr)
        reason = SystemMessage(GetLastError(), path);
    return reinterpret_cast<void*>(module);
}

void* FindCameraExport(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void CloseCameraModule(void* module) {
    FreeLibrary(static_cast<HMODULE>(module));
}

}  // namespace velmora::kest::camera::host
