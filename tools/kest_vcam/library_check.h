// What the Frame Server's service account needs of the camera's class registration before a
// virtual camera can work: a machine-wide registration whose library file exists and lies
// outside every user's profile folder (the service account cannot read there).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::kest::vcam {

// The registered library path of camera `number`'s class: the machine's registration
// (HKLM\Software\Classes\CLSID\{...}\InprocServer32), which the Frame Server's service
// reads, and this user's own (HKCU\Software\Classes, or whatever else HKEY_CLASSES_ROOT shows
// this user in its place), which only this user's apps read. Nothing for a number that names
// no camera.
struct ClassRegistration {
    std::wstring machinePath;
    std::wstring userPath;
};
ClassRegistration ReadClassRegistration(std::uint32_t number);

enum class LibraryVerdict { Ready, NotRegistered, UserOnly, NotFullPath, Missing, UnderProfile };

struct LibraryCheck {
    LibraryVerdict verdict = LibraryVerdict::NotRegistered;
    std::wstring path;           // the path judged
    std::wstring profileFolder;  // the folder it lies under, for UnderProfile
};

// The profile folders of this machine: the folder that holds them all, and each user
// profile the system lists (service accounts' own profiles aside), each also as the final
// path behind links where it exists.
std::vector<std::wstring> ProfileFolders();

LibraryCheck CheckLibrary(const ClassRegistration& registration,
                          const std::vector<std::wstring>& profileFolders);

// Whether `path` is `folder` or lies beneath it: case-insensitive, after normalisation
// (full path, no "\\?\" prefix, backslashes, no trailing separator).
bool IsWithinFolder(const std::wstring& path, const std::wstring& folder);

// The full, long form of `path` without a "\\?\" prefix or trailing separator.
std::wstring NormalisedPath(const std::wstring& path);

// One line that names the path and the fix; empty for Ready.
std::wstring RefusalLine(const LibraryCheck& check);

}  // namespace velmora::kest::vcam
