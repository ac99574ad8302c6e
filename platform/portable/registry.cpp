// Registry calls over the directory tree. An opened key is a KeyObject of this file, kept
// in a table so that a stale or foreign handle is refused instead of being dereferenced.
#include "platform/portable/registry.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "platform/portable/fault_injection.h"
#include "platform/portable/registry_names.h"
#include "platform/portable/registry_root.h"
#include "platform/portable/registry_store.h"

namespace velmora::kest::portable {
namespace {

// What an HKEY from RegCreateKeyExW or RegOpenKeyExW points to: the key's folder and the rights
// asked for at that time. It is not changed between Register and RegCloseKey.
struct KeyObject {
    std::string folder;
    REGSAM access;
};

// The open keys. Being in the set is what makes a handle valid, and the mutex guards both the set
// and the reading of the objects in it.
struct Handles {
    std::mutex mutex;
    std::set<KeyObject*> keys;
};

Handles& State() {
    static auto* handles = new Handles;  // never destroyed: handles may outlive statics
    return *handles;
}

// What a handle names, copied out of the table so no lock is held over file operations.
struct ResolvedKey {
    std::string folder;
    // Resolve leaves this default in place for the predefined keys, so they pass each rights
    // check.
    REGSAM access = KEY_ALL_ACCESS;
    // Set for the two hive keys, which need no opening and whose folder may therefore not exist
    // yet; callers have to allow for that.
    bool predefined = false;
};

// Turns a handle into a folder and rights. The predefined keys are recognised by value and never
// looked up; other handles must be in the table.
DWORD Resolve(HKEY key, ResolvedKey& resolved) {
    const char* hive = key == HKEY_LOCAL_MACHINE  ? "HKEY_LOCAL_MACHINE"
                       : key == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER"
                                                  : nullptr;
    if (hive != nullptr) {
        // With a root of "/r", HKEY_CURRENT_USER becomes "/r/HKEY_CURRENT_USER".
        const std::string root = RegistryRoot();
        // An empty folder makes the store answer ERROR_PATH_NOT_FOUND.
        resolved.folder = root.empty() ? std::string() : root + "/" + hive;
        resolved.predefined = true;
        return ERROR_SUCCESS;
    }
    Handles& handles = State();
    std::lock_guard lock(handles.mutex);
    // The cast pointer serves only as a search key here; it is dereferenced once the set has shown
    // that it is a live key.
    auto it = handles.keys.find(reinterpret_cast<KeyObject*>(key));
    if (it == handles.keys.end())
        return ERROR_INVALID_HANDLE;
    // Copied while the lock is held, because RegCloseKey on another thread may delete the object
    // as soon as it is released.
    resolved.folder = (*it)->folder;
    resolved.access = (*it)->access;
    return ERROR_SUCCESS;
}

// The key a handle names, and the folder names of the path below it.
DWORD ResolveSubKey(HKEY key, LPCWSTR subKey, ResolvedKey& resolved,
                    std::vector<std::string>& names) {
    if (DWORD error = Resolve(key, resolved); error != ERROR_SUCCESS)
        return error;
    // Rights are not checked here but left to the caller, which finds them in resolved.access.
    return KeyPathFileNames(subKey, names);
}

// The key of a value call, when its handle grants `needed`, and the file holding the value.
DWORD ResolveValue(HKEY key, REGSAM needed, LPCWSTR valueName, ResolvedKey& resolved,
                   std::string& fileName) {
    if (DWORD error = Resolve(key, resolved); error != ERROR_SUCCESS)
        return error;
    // A single matching bit is enough, so needed should name one right, as both callers do.
    if ((resolved.access & needed) == 0)
        return ERROR_ACCESS_DENIED;
    return ValueFileName(valueName, fileName);
}

// Makes the handle for a folder and passes ownership of the object to whoever holds it, until
// RegCloseKey. It reports running out of memory by throwing, so it must be called inside Guarded.
DWORD Register(std::string folder, REGSAM access, PHKEY result) {
    auto key = std::make_unique<KeyObject>(KeyObject{std::move(folder), access});
    Handles& handles = State();
    std::lock_guard lock(handles.mutex);
    // The unique_ptr still owns the key while the insert may throw; it lets go only once the table
    // holds the pointer, so a failure neither leaks the key nor sets *result.
    handles.keys.insert(key.get());
    *result = reinterpret_cast<HKEY>(key.release());
    return ERROR_SUCCESS;
}

// Registry calls answer Win32 codes and nothing may escape them.
template <class Call>
LSTATUS Guarded(Call call) {
    // The callers are extern "C" functions whose contract is a return code, so exceptions from
    // strings, vectors and the table end here. bad_alloc derives from std::exception and has to be
    // caught first to keep its own code.
    try {
        return static_cast<LSTATUS>(call());
    } catch (const std::bad_alloc&) {
        return static_cast<LSTATUS>(ERROR_NOT_ENOUGH_MEMORY);
    } catch (const std::exception&) {
        return static_cast<LSTATUS>(ERROR_GEN_FAILURE);
    }
}

// Keeps the low 16 bits of the HRESULT, which hold the Win32 code: 0x80070005 gives 5.
LSTATUS FaultCode(HRESULT hr) {
    return static_cast<LSTATUS>(HRESULT_CODE(hr));
}

}  // namespace
}  // namespace velmora::kest::portable

extern "C" LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                   DWORD dwOptions, REGSAM samDesired,
                                   SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                                   LPDWORD lpdwDisposition) {
    using namespace velmora::kest::portable;
    if (HRESULT hr = InjectedFault("RegCreateKeyExW"); FAILED(hr))
        return FaultCode(hr);
    (void)Reserved;
    (void)lpClass;
    (void)lpSecurityAttributes;
    // A null subkey is refused here, while RegOpenKeyExW passes it on to the path parser. Volatile
    // keys and other options are refused as well.
    if (phkResult == nullptr || lpSubKey == nullptr || dwOptions != REG_OPTION_NON_VOLATILE)
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    *phkResult = nullptr;
    return Guarded([&]() -> DWORD {
        ResolvedKey parent;
        std::vector<std::string> names;
        if (DWORD error = ResolveSubKey(hKey, lpSubKey, parent, names); error != ERROR_SUCCESS)
            return error;
        // The right is required as soon as the path names something, even if that key turns out to
        // exist, since this is decided before the folders are looked at. An empty path names the
        // parent itself and needs no such right.
        if (!names.empty() && (parent.access & KEY_CREATE_SUB_KEY) == 0)
            return ERROR_ACCESS_DENIED;
        std::string folder;
        bool created = false;
        if (DWORD error =
                CreateKeyFolders(parent.folder, parent.predefined, names, folder, created);
            error != ERROR_SUCCESS)
            return error;
        // The return value can be ignored because failure arrives as an exception. The disposition
        // is written afterwards, so it is set only when a handle was made.
        Register(std::move(folder), samDesired, phkResult);
        if (lpdwDisposition != nullptr)
            *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

extern "C" LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                 PHKEY phkResult) {
    using namespace velmora::kest::portable;
    if (HRESULT hr = InjectedFault("RegOpenKeyExW"); FAILED(hr))
        return FaultCode(hr);
    (void)ulOptions;
    if (phkResult == nullptr)
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    *phkResult = nullptr;
    return Guarded([&]() -> DWORD {
        ResolvedKey parent;
        std::vector<std::string> names;
        if (DWORD error = ResolveSubKey(hKey, lpSubKey, parent, names); error != ERROR_SUCCESS)
            return error;
        std::string folder;
        if (DWORD error = OpenKeyFolder(parent.folder, names, folder); error != ERROR_SUCCESS)
            return error;
        // The rights are recorded as requested and come into play later, when a value call or
        // RegCreateKeyExW is made on this handle.
        return Register(std::move(folder), samDesired, phkResult);
    });
}

extern "C" LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                                  const BYTE* lpData, DWORD cbData) {
    using namespace velmora::kest::portable;
    if (HRESULT hr = InjectedFault("RegSetValueExW"); FAILED(hr))
        return FaultCode(hr);
    (void)Reserved;
    // Null data with a size of zero is allowed and stores an empty value.
    if (lpData == nullptr && cbData != 0)
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    return Guarded([&]() -> DWORD {
        ResolvedKey key;
        std::string fileName;
        if (DWORD error = ResolveValue(hKey, KEY_SET_VALUE, lpValueName, key, fileName);
            error != ERROR_SUCCESS)
            return error;
        // A hive key can be written to before anything has made its folder, so it is created here
        // with no names below it. Other keys had their folder found or made when they were opened.
        if (key.predefined) {
            bool created = false;
            if (DWORD error = CreateKeyFolders(key.folder, true, {}, key.folder, created);
                error != ERROR_SUCCESS)
                return error;
        }
        return WriteValueFile(key.folder, fileName, dwType, lpData, cbData);
    });
}

extern "C" LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved,
                                    LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    using namespace velmora::kest::portable;
    if (HRESULT hr = InjectedFault("RegQueryValueExW"); FAILED(hr))
        return FaultCode(hr);
    // A buffer without a size is refused because its capacity would be unknown. This also means
    // that lpData is null wherever lpcbData is null below.
    if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr))
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    return Guarded([&]() -> DWORD {
        ResolvedKey key;
        std::string fileName;
        if (DWORD error = ResolveValue(hKey, KEY_QUERY_VALUE, lpValueName, key, fileName);
            error != ERROR_SUCCESS)
            return error;
        // Asks the store for the hive's folder first, so an error about the key is returned before
        // the value file is tried.
        if (key.predefined) {
            if (DWORD error = OpenKeyFolder(key.folder, {}, key.folder); error != ERROR_SUCCESS)
                return error;
        }
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        if (DWORD error = ReadValueFile(key.folder, fileName, type, data); error != ERROR_SUCCESS)
            return error;
        if (lpType != nullptr)
            *lpType = type;
        // The caller wanted only the type, or only to know that the value exists.
        if (lpcbData == nullptr)
            return ERROR_SUCCESS;
        const auto size = static_cast<DWORD>(data.size());
        // Compared before the next line overwrites the capacity with the real size. For a 10-byte
        // value and a 4-byte buffer, fits is false, *lpcbData becomes 10 and the call returns
        // ERROR_MORE_DATA with lpData untouched, so the caller can retry with 10 bytes.
        const bool fits = *lpcbData >= size;
        *lpcbData = size;
        // A null buffer asks for the size alone and succeeds whatever capacity was passed in.
        if (lpData == nullptr)
            return ERROR_SUCCESS;
        if (!fits)
            return ERROR_MORE_DATA;
        std::copy(data.begin(), data.end(), lpData);
        return ERROR_SUCCESS;
    });
}

extern "C" LSTATUS RegCloseKey(HKEY hKey) {
    using namespace velmora::kest::portable;
    if (HRESULT hr = InjectedFault("RegCloseKey"); FAILED(hr))
        return FaultCode(hr);
    // Predefined keys are not in the table and own nothing, so closing one does nothing and it
    // stays usable.
    if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER)
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    KeyObject* key = reinterpret_cast<KeyObject*>(hKey);
    {
        Handles& handles = State();
        std::lock_guard lock(handles.mutex);
        // The erase both checks the handle and claims it: if two threads close the same key, one
        // removes it and the other gets ERROR_INVALID_HANDLE. The pointer is compared, not
        // dereferenced, so a stale one does no harm here.
        if (handles.keys.erase(key) == 0)
            return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
    }
    // Once out of the table the object can no longer be found, and Resolve keeps only copies, so
    // the delete needs no lock.
    delete key;
    return static_cast<LSTATUS>(ERROR_SUCCESS);
}

extern "C" LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
    using namespace velmora::kest::portable;
    if (HRESULT hr = InjectedFault("RegDeleteTreeW"); FAILED(hr))
        return FaultCode(hr);
    return Guarded([&]() -> DWORD {
        ResolvedKey key;
        std::vector<std::string> names;
        if (DWORD error = ResolveSubKey(hKey, lpSubKey, key, names); error != ERROR_SUCCESS)
            return error;
        std::string folder;
        if (DWORD error = OpenKeyFolder(key.folder, names, folder); error != ERROR_SUCCESS) {
            // A predefined key that was never written has nothing beneath it to delete.
            return key.predefined && names.empty() && error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS
                                                                                    : error;
        }
        // Without a subkey path the key itself stays and only what is in it goes; with a path such
        // as "A\B", the key B is removed along with its contents.
        return names.empty() ? DeleteKeyContents(folder) : DeleteKeyFolder(folder);
    });
}
