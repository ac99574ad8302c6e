/*
 * Finds the library file a camera class is registered with, judges whether a service account could
 * load it, and words the refusal. ReadClassRegistration supplies the paths and ProfileFolders the
 * folders to stay out of; CheckLibrary combines them into a verdict, which RefusalLine turns into
 * a sentence. Paths are compared only after NormalisedPath, and FinalPath follows links, so
 * different spellings of one folder still meet. The registry and the disk are only read.
 */
#include "tools/kest_vcam/library_check.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <utility>

#include "platform/api.h"
#include "server/camera_identity.h"

namespace velmora::kest::vcam {
namespace {

// A string value, expanded if it is REG_EXPAND_SZ; empty when absent or unreadable.
std::wstring ReadString(HKEY root, const std::wstring& subkey, const wchar_t* name) {
    // Without RRF_NOEXPAND a REG_EXPAND_SZ value comes expanded, as REG_SZ.
    const DWORD flags = RRF_RT_REG_SZ;
    // The first call passes no buffer and only learns the size in bytes.
    DWORD bytes = 0;
    if (RegGetValueW(root, subkey.c_str(), name, flags, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS) {
        return {};
    }
    // The value can grow between the two calls: ask again with the size it reported.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // One character more than reported: 20 bytes give 11 characters, so a slightly low size
        // still fits.
        std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        const LSTATUS status =
            RegGetValueW(root, subkey.c_str(), name, flags, nullptr, text.data(), &size);
        if (status == ERROR_SUCCESS) {
            // Cuts the terminator and the spare characters, so that later comparisons and joins
            // see only the text.
            text.resize(wcsnlen(text.c_str(), text.size()));
            return text;
        }
        if (status != ERROR_MORE_DATA)
            return {};
        // On ERROR_MORE_DATA the call has put the size it now needs in size.
        bytes = size;
    }
    // A value that outgrew the buffer four times running is treated as absent.
    return {};
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)))
        folder = path;
    // The buffer is to be freed whether or not the call succeeded; freeing null does nothing.
    CoTaskMemFree(path);
    return folder;
}

// "\\?\UNC\server\share" becomes "\\server\share": substr(7) keeps the backslash after UNC and one
// more goes in front. This form is tested first because the shorter prefix matches it too and
// would leave "UNC\server\share".
std::wstring WithoutLongPrefix(std::wstring path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return L"\\" + path.substr(7);
    if (path.rfind(L"\\\\?\\", 0) == 0)
        return path.substr(4);
    return path;
}

// The path behind every link, junction and mapped name, or empty when it cannot be opened.
std::wstring FinalPath(const std::wstring& path) {
    // Access 0 asks for no right to the contents, full sharing avoids disturbing other users of
    // the file, and FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be opened.
    HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::wstring final(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                             VOLUME_NAME_DOS);
    // A buffer that is too small makes the call return the size needed, terminator included; on
    // success the length leaves the terminator out. So a length of at least the buffer's size
    // means nothing usable was written.
    if (length >= final.size()) {
        final.assign(length + 1, L'\0');
        length = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                           VOLUME_NAME_DOS);
    }
    CloseHandle(file);
    if (length == 0 || length >= final.size())
        return {};
    final.resize(length);
    // The call returns a "\\?\" path; normalising strips that so it compares with the other paths.
    return NormalisedPath(final);
}

// Adds the folder as written and as its links resolve, since a library path may use either form.
// The same folder can be listed more than once, which costs only a repeated comparison.
void AddFolder(std::vector<std::wstring>& folders, const std::wstring& folder) {
    if (folder.empty())
        return;
    folders.push_back(NormalisedPath(folder));
    if (std::wstring final = FinalPath(folder); !final.empty())
        folders.push_back(final);
}

// The fallback keeps a full folder path in RefusalLine's instructions when the system lookup
// fails.
std::wstring ProgramFilesFolder() {
    std::wstring folder = KnownFolder(FOLDERID_ProgramFiles);
    return folder.empty() ? L"C:\\Program Files" : folder;
}

}  // namespace

// An unknown number leaves both paths empty, which CheckLibrary reports as NotRegistered. The null
// value name reads the key's default value, where InprocServer32 holds the library path.
ClassRegistration ReadClassRegistration(std::uint32_t number) {
    ClassRegistration registration;
    const camera::CameraIdentity* identity = camera::FindCamera(number);
    if (!identity)
        return registration;
    const std::wstring server =
        std::wstring(L"CLSID\\") + identity->clsidText + L"\\InprocServer32";
    registration.machinePath =
        ReadString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\" + server, nullptr);
    registration.userPath = ReadString(HKEY_CURRENT_USER, L"SOFTWARE\\Classes\\" + server, nullptr);
    // HKEY_CLASSES_ROOT merges the user's and the machine's classes. If it shows the machine's own
    // path, the user has nothing different and userPath stays empty.
    if (registration.userPath.empty()) {
        std::wstring merged = ReadString(HKEY_CLASSES_ROOT, server, nullptr);
        if (merged != registration.machinePath)
            registration.userPath = std::move(merged);
    }
    return registration;
}

// Makes the path full first, then expands short names, then strips the prefix, and only then trims
// separators. A step that fails keeps the text it was given, so a path that does not exist is
// still normalised as far as possible.
std::wstring NormalisedPath(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.assign(length + 1, L'\0');
        length =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (length == 0 || length >= full.size())
        full = path;
    else
        full.resize(length);
    // Short (8.3) names of existing folders become their long form.
    std::wstring longForm(full.size() + MAX_PATH, L'\0');
    // This fails for a path that does not exist; full then stays as it is.
    length = GetLongPathNameW(full.c_str(), longForm.data(), static_cast<DWORD>(longForm.size()));
    if (length > 0 && length < longForm.size()) {
        longForm.resize(length);
        full = longForm;
    }
    full = WithoutLongPrefix(full);
    for (wchar_t& c : full) {
        if (c == L'/')
            c = L'\\';
    }
    // "C:\" keeps its separator: it is the root, not a trailing one.
    while (full.size() > 3 && full.back() == L'\\')
        full.pop_back();
    return full;
}

// The prefix must end at a path separator. With the folder "C:\Users" (8 characters),
// "C:\Users\ann" has a backslash at index 8 and is inside, while "C:\Users2\a" has '2' there and
// is not.
bool IsWithinFolder(const std::wstring& path, const std::wstring& folder) {
    const std::wstring p = NormalisedPath(path);
    std::wstring f = NormalisedPath(folder);
    // A drive root keeps its separator after normalising; dropping it here makes "C:\" into "C:",
    // so the separator test below works for roots as well.
    if (!f.empty() && f.back() == L'\\')
        f.pop_back();
    if (f.empty() || p.size() < f.size())
        return false;
    // Ordinal comparison ignores case without depending on the user's language settings.
    if (CompareStringOrdinal(p.c_str(), static_cast<int>(f.size()), f.c_str(),
                             static_cast<int>(f.size()), TRUE) != CSTR_EQUAL) {
        return false;
    }
    return p.size() == f.size() || p[f.size()] == L'\\';
}

std::vector<std::wstring> ProfileFolders() {
    std::vector<std::wstring> folders;
    AddFolder(folders, KnownFolder(FOLDERID_UserProfiles));
    AddFolder(folders, KnownFolder(FOLDERID_Profile));
    wchar_t drive[MAX_PATH] = {};
    // Zero means the variable is missing or empty; MAX_PATH or more means it did not fit.
    if (const DWORD n = GetEnvironmentVariableW(L"SystemDrive", drive, MAX_PATH);
        n > 0 && n < MAX_PATH)
        AddFolder(folders, std::wstring(drive) + L"\\Users");

    const std::wstring list = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
    AddFolder(folders, ReadString(HKEY_LOCAL_MACHINE, list, L"ProfilesDirectory"));
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, list.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return folders;
    for (DWORD index = 0;; ++index) {
        wchar_t sid[256];
        // The call replaces length with the name's length, so it starts again at the full buffer
        // size on each pass.
        DWORD length = 256;
        // Any failure ends the list; running out of subkeys is the usual one.
        if (RegEnumKeyExW(key, index, sid, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        const std::wstring name(sid, length);
        // LocalSystem, LocalService and NetworkService: the services' own profiles.
        if (name == L"S-1-5-18" || name == L"S-1-5-19" || name == L"S-1-5-20")
            continue;
        // A profile without a readable ProfileImagePath gives an empty string, which AddFolder
        // drops.
        AddFolder(folders,
                  ReadString(HKEY_LOCAL_MACHINE, list + L"\\" + name, L"ProfileImagePath"));
    }
    RegCloseKey(key);
    return folders;
}

// The first problem found decides the verdict, so each test can rely on those before it: the file
// is looked up only once the path is known to be present and full.
LibraryCheck CheckLibrary(const ClassRegistration& registration,
                          const std::vector<std::wstring>& profileFolders) {
    LibraryCheck check;
    // The user's path matters only when the machine has none; it separates UserOnly from
    // NotRegistered.
    if (registration.machinePath.empty()) {
        check.path = registration.userPath;
        check.verdict =
            check.path.empty() ? LibraryVerdict::NotRegistered : LibraryVerdict::UserOnly;
        return check;
    }
    check.path = registration.machinePath;
    // A relative name would be looked up from the service's own folders.
    if (PathIsRelativeW(check.path.c_str())) {
        check.verdict = LibraryVerdict::NotFullPath;
        return check;
    }
    // A folder under the registered name counts as missing, since it cannot be loaded as a
    // library.
    const DWORD attributes = GetFileAttributesW(check.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        check.verdict = LibraryVerdict::Missing;
        return check;
    }
    // Both the path as written and the file it leads to, behind any link, must stay out.
    const std::wstring candidates[] = {NormalisedPath(check.path), FinalPath(check.path)};
    for (const std::wstring& candidate : candidates) {
        // FinalPath is empty when the file could not be opened, which leaves nothing to compare.
        if (candidate.empty())
            continue;
        for (const std::wstring& folder : profileFolders) {
            if (IsWithinFolder(candidate, folder)) {
                check.verdict = LibraryVerdict::UnderProfile;
                check.profileFolder = folder;
                return check;
            }
        }
    }
    check.verdict = LibraryVerdict::Ready;
    return check;
}

// Each refusal names its cause and then appends the same instructions, so fix begins with the
// semicolon that joins them.
std::wstring RefusalLine(const LibraryCheck& check) {
    const std::wstring folder = ProgramFilesFolder() + L"\\Kest Camera";
    const std::wstring fix = L"; copy KestCamera.dll to \"" + folder +
                             L"\" and register it there as administrator: regsvr32 \"" + folder +
                             L"\\KestCamera.dll\"";
    switch (check.verdict) {
        case LibraryVerdict::Ready:
            return {};
        case LibraryVerdict::NotRegistered:
            return L"kest-vcam: the camera class is not registered" + fix;
        case LibraryVerdict::UserOnly:
            return L"kest-vcam: the camera class is registered for this user only (\"" +
                   check.path + L"\"), which the Frame Server's service does not see" + fix;
        case LibraryVerdict::NotFullPath:
            return L"kest-vcam: the camera class is registered with \"" + check.path +
                   L"\", not a full path" + fix;
        case LibraryVerdict::Missing:
            return L"kest-vcam: the registered camera library \"" + check.path +
                   L"\" does not exist" + fix;
        case LibraryVerdict::UnderProfile:
            return L"kest-vcam: the registered camera library \"" + check.path +
                   L"\" is under the user profile folder \"" + check.profileFolder +
                   L"\", which the Frame Server's service account cannot read" + fix;
    }
    // Reached only by a value outside the enum.
    return {};
}

}  // namespace velmora::kest::vcam
