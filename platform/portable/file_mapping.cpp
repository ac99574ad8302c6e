// Paging-file sections as POSIX shared-memory objects. A HANDLE is a SectionObject of this
// file; handles and views are kept in tables so that a stale or foreign handle or address
// is refused with the Win32 error instead of being dereferenced.
#include "platform/portable/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <string_view>

#include "platform/portable/fault_injection.h"
#include "platform/portable/object_namespace.h"

namespace velmora::kest::portable {
namespace {

// Read-write for owner and group, nothing for others: the access rule of the sections
// this system makes, which the umask must not narrow.
constexpr mode_t kSectionMode = 0660;
// Views start on multiples of the Windows allocation granularity.
constexpr std::uint64_t kAllocationGranularity = 65536;

struct SectionObject {
    int fd;
    std::uint64_t size;
    bool writable;
};

struct Tables {
    std::mutex mutex;
    std::set<SectionObject*> sections;
    std::map<void*, std::size_t> views;
};

Tables& State() {
    static Tables* tables = new Tables;  // never destroyed: handles may outlive statics
    return *tables;
}

DWORD ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case ENOMEM:
        case ENOSPC:
        case EFBIG:
            return ERROR_NOT_ENOUGH_MEMORY;
        case ENAMETOOLONG:
        case EINVAL:
            return ERROR_INVALID_NAME;
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

template <class Result>
Result FailWith(DWORD error, Result result) {
    SetLastError(error);
    return result;
}

HANDLE Register(int fd, std::uint64_t size, bool writable) {
    auto* section = new (std::nothrow) SectionObject{fd, size, writable};
    if (section == nullptr) {
        close(fd);
        return FailWith(ERROR_NOT_ENOUGH_MEMORY, HANDLE{nullptr});
    }
    Tables& tables = State();
    std::lock_guard lock(tables.mutex);
    tables.sections.insert(section);
    return section;
}

// Looks the handle up under the table's lock and copies what a view needs.
bool FindSection(HANDLE handle, SectionObject& out) {
    Tables& tables = State();
    std::lock_guard lock(tables.mutex);
    auto it = tables.sections.find(static_cast<SectionObject*>(handle));
    if (it == tables.sections.end())
        return false;
    out = **it;
    return true;
}

int OpenExisting(const std::string& name, bool writable, std::uint64_t& size,
                 uid_t* owner = nullptr) {
    int fd = shm_open(name.c_str(), writable ? O_RDWR : O_RDONLY, 0);
    if (fd < 0)
        return -1;
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    size = static_cast<std::uint64_t>(status.st_size);
    if (owner != nullptr)
        *owner = status.st_uid;
    return fd;
}

// On Windows only a privileged creator can make a "Global\" object, so whoever finds one there
// finds it made by a service, an administrator or itself. Here any user can make the POSIX
// object first, with modes of its choosing: an existing one is taken only from this user or
// root.
bool IsGlobalName(LPCWSTR name) {
    constexpr std::u16string_view global = u"Global\\";
    return name != nullptr && std::u16string_view(name).substr(0, global.size()) == global;
}

bool MayAdopt(LPCWSTR name, uid_t owner) {
    return !IsGlobalName(name) || owner == geteuid() || owner == 0;
}

std::atomic<std::uint64_t> anonymousCounter{0};

}  // namespace
}  // namespace velmora::kest::portable

extern "C" HANDLE CreateFileMappingW(HANDLE hFile, SECURITY_ATTRIBUTES* lpFileMappingAttributes,
                                     DWORD flProtect, DWORD dwMaximumSizeHigh,
                                     DWORD dwMaximumSizeLow, LPCWSTR lpName) {
    using namespace velmora::kest::portable;
    if (HRESULT hr = InjectedFault("CreateFileMappingW"); FAILED(hr))
        return FailWith(HRESULT_CODE(hr), HANDLE{nullptr});
    // Only paging-file sections exist here; the access rule is fixed (kSectionMode), so the
    // descriptor in the attributes is not consulted.
    (void)lpFileMappingAttributes;
    if (hFile != INVALID_HANDLE_VALUE)
        return FailWith(ERROR_INVALID_HANDLE, HANDLE{nullptr});
    if (flProtect != PAGE_READWRITE && flProtect != PAGE_READONLY)
        return FailWith(ERROR_INVALID_PARAMETER, HANDLE{nullptr});
    const std::uint64_t size =
        (static_cast<std::uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
    if (size == 0 || size > static_cast<std::uint64_t>(INT64_MAX))
        return FailWith(ERROR_INVALID_PARAMETER, HANDLE{nullptr});
    const bool writable = flProtect == PAGE_READWRITE;

    std::string name;
    if (lpName != nullptr) {
        name = PosixObjectName(lpName);
        if (name.empty())
            return FailWith(ERROR_INVALID_NAME, HANDLE{nullptr});
    } else {
        name = "/kest-anonymous-" + std::to_string(getpid()) + "-" +
               std::to_string(anonymousCounter.fetch_add(1));
    }

    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, kSectionMode);
    if (fd >= 0) {
        if (lpName == nullptr)
            shm_unlink(name.c_str());
        if (fchmod(fd, kSectionMode) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
            DWORD error = ErrorFromErrno(errno);
            close(fd);
            if (lpName != nullptr)
                shm_unlink(name.c_str());
            return FailWith(error, HANDLE{nullptr});
        }
        HANDLE handle = Register(fd, size, writable);
        if (handle != nullptr)
            SetLastError(ERROR_SUCCESS);
        return handle;
    }
    if (errno != EEXIST)
        return FailWith(ErrorFromErrno(errno), HANDLE{nullptr});

    // An existing section is opened as it is, never grown: a view larger than it is refused
    // when it is mapped, as on Windows.
    std::uint64_t existingSize = 0;
    uid_t owner = 0;
    fd = OpenExisting(name, writable, existingSize, &owner);
    if (fd < 0)
        return FailWith(ErrorFromErrno(errno), HANDLE{nullptr});
    if (!MayAdopt(lpName, owner)) {
        close(fd);
        return FailWith(ERROR_ACCESS_DENIED, HANDLE{nullptr});
    }
    HANDLE handle = Register(fd, existingSize, writable);
    if (handle != nullptr)
        SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
}

extern "C" HANDLE OpenFileMappingW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName) {
    using namespace velmora::kest::portable;
    if (HRESULT hr = InjectedFault("OpenFileMappingW"); FAILED(hr))
        return FailWith(HRESULT_CODE(hr), HANDLE{nullptr});
    (void)bInheritHandle;
    if (lpName == nullptr)
        return FailWith(ERROR_INVALID_PARAMETER, HANDLE{nullptr});
    std::string name = PosixObjectName(lpName);
    if (name.empty())
        return FailWith(ERROR_INVALID_NAME, HANDLE{nullptr});
    const bool writable = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    std::uint64_t size = 0;
    int fd = OpenExisting(name, writable, size);
    if (fd < 0)
        return FailWith(ErrorFromErrno(errno), HANDLE{nullptr});
    HANDLE handle = Register(fd, size, writable);
    if (handle != nullptr)
        SetLastError(ERROR_SUCCESS);
    return handle;
}

extern "C" LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess,
                                DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                                SIZE_T dwNumberOfBytesToMap) {
    using namespace velmora::kest::portable;
    if (HRESULT hr = InjectedFault("MapViewOfFile"); FAILED(hr))
        return FailWith(HRESULT_CODE(hr), LPVOID{nullptr});
    SectionObject section{};
    if (!FindSection(hFileMappingObject, section))
        return FailWith(ERROR_INVALID_HANDLE, LPVOID{nullptr});
    const bool wantWrite = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    const bool wantRead = (dwDesiredAccess & FILE_MAP_READ) != 0;
    if (!wantWrite && !wantRead)
        return FailWith(ERROR_INVALID_PARAMETER, LPVOID{nullptr});
    if (wantWrite && !section.writable)
        return FailWith(ERROR_ACCESS_DENIED, LPVOID{nullptr});
    const std::uint64_t offset =
        (static_cast<std::uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    if (offset % kAllocationGranularity != 0)
        return FailWith(ERROR_MAPPED_ALIGNMENT, LPVOID{nullptr});
    if (offset >= section.size)
        return FailWith(ERROR_ACCESS_DENIED, LPVOID{nullptr});
    const std::uint64_t bytes =
        dwNumberOfBytesToMap == 0 ? section.size - offset : dwNumberOfBytesToMap;
    if (bytes > section.size - offset)
        return FailWith(ERROR_ACCESS_DENIED, LPVOID{nullptr});

    void* view = mmap(nullptr, bytes, wantWrite ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                      section.fd, static_cast<off_t>(offset));
    if (view == MAP_FAILED)
        return FailWith(ErrorFromErrno(errno), LPVOID{nullptr});
    Tables& tables = State();
    std::lock_guard lock(tables.mutex);
    tables.views[view] = bytes;
    return view;
}

extern "C" BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) {
    using namespace velmora::kest::portable;
    if (HRESULT hr = InjectedFault("UnmapViewOfFile"); FAILED(hr))
        return FailWith(HRESULT_CODE(hr), FALSE);
    Tables& tables = State();
    std::lock_guard lock(tables.mutex);
    auto it = tables.views.find(const_cast<void*>(lpBaseAddress));
    if (it == tables.views.end())
        return FailWith(ERROR_INVALID_ADDRESS, FALSE);
    munmap(it->first, it->second);
    tables.views.erase(it);
    return TRUE;
}

extern "C" BOOL CloseHandle(HANDLE hObject) {
    using namespace velmora::kest::portable;
    if (HRESULT hr = InjectedFault("CloseHandle"); FAILED(hr))
        return FailWith(HRESULT_CODE(hr), FALSE);
    // INVALID_HANDLE_VALUE is the current-process pseudo-handle on Windows: closing it
    // succeeds and does nothing.
    if (hObject == INVALID_HANDLE_VALUE)
        return TRUE;
    SectionObject* section = static_cast<SectionObject*>(hObject);
    {
        Tables& tables = State();
        std::lock_guard lock(tables.mutex);
        if (tables.sections.erase(section) == 0)
            return FailWith(ERROR_INVALID_HANDLE, FALSE);
    }
    // Views stay valid after their section's handle is closed, as on Windows.
    close(section->fd);
    delete section;
    return TRUE;
}

int velmora::kest::portable::SectionDescriptor(HANDLE section) {
    SectionObject found{};
    return FindSection(section, found) ? found.fd : -1;
}
