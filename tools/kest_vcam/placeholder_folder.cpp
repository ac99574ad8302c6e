/*
 * Makes the placeholder folder with a fixed access list, or decides whether one that already
 * exists may be used. PreparePlaceholderFolder tries to create it and hands an existing one to
 * CheckExisting, which reads its attributes, owner and access list through a single handle.
 * FolderLooseness then returns the first objection, or an empty string when there is none. An
 * existing folder is never altered: it is accepted as it stands or refused with a reason.
 */
#include "tools/kest_vcam/placeholder_folder.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>

#include "picture/file_handle_windows.h"

namespace velmora::kest::vcam {
namespace {

// Frees a block that a Windows call allocated with LocalAlloc, on every way out of the scope; null
// is harmless. It must not be copied, or the block would be freed twice.
struct LocalMemory {
    ~LocalMemory() { LocalFree(memory); }
    HLOCAL memory = nullptr;
};

// Every right that changes the folder, what it holds, or who may do either.
constexpr ACCESS_MASK kWritingRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD |
    DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

std::string Failure(const char* call, DWORD error) {
    char line[160];
    // A message longer than the buffer is cut to 159 characters, never written past the end.
    std::snprintf(line, sizeof line, "%s failed: 0x%08lX", call,
                  static_cast<unsigned long>(HRESULT_FROM_WIN32(error)));
    return line;
}

bool IsAdministratorsOrSystem(PSID sid) {
    return IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
           IsWellKnownSid(sid, WinLocalSystemSid);
}

std::string SidText(PSID sid) {
    LPWSTR text = nullptr;
    // Covers both a missing owner and a SID that cannot be converted; text is not allocated in
    // either case.
    if (sid == nullptr || !ConvertSidToStringSidW(sid, &text))
        return "nobody";
    const LocalMemory owned{text};
    return std::string(text, text + lstrlenW(text));  // SID text is ASCII
}

// The user this process runs as, when that user is an administrator: a folder such a user
// owns is as safe as one the Administrators group owns, since either may change anything.
bool IsThisAdministrator(PSID sid) {
    BOOL isAdministrator = FALSE;
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    // The null token means the caller's own. Membership counts only while the group is enabled, so
    // an administrator running without elevation gets false here.
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) ||
        !CheckTokenMembership(nullptr, administrators, &isAdministrator) || !isAdministrator)
        return false;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    const camera::FileHandle owned(token);
    // TOKEN_USER is followed by the SID it points to; with room for the longest SID, one call is
    // enough.
    BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD length = 0;
    if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length))
        return false;
    // User.Sid points into buffer, so it must be compared before buffer goes out of scope.
    return EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, sid);
}

}  // namespace

// Each text completes a sentence that begins with the folder's name, as in "the folder X has no
// access list". Whatever cannot be read or judged counts as an objection, never as a pass.
std::string FolderLooseness(PSID owner, PACL dacl) {
    // The owner is checked first because an owner can rewrite the access list, however strict it
    // is now.
    if (owner == nullptr || !(IsAdministratorsOrSystem(owner) || IsThisAdministrator(owner)))
        return "is owned by " + SidText(owner) + ", not Administrators or SYSTEM";
    // A null list grants everyone full access, while a list with no entries grants nothing and
    // passes the loop below.
    if (dacl == nullptr)
        return "has no access list, so everyone may write to it";
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(dacl, index, &entry))
            return "has an access list that cannot be read";
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // A deny entry only takes rights away, so it cannot make the folder looser.
        if (header->AceType == ACCESS_DENIED_ACE_TYPE)
            continue;
        // Object and callback entries grant by rules this check cannot judge.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            return "has an access entry of a kind this tool does not judge";
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        // The SID is stored inside the entry, and SidStart is its first four bytes.
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        // One writing bit is enough: Users with FILE_GENERIC_READ pass, but adding FILE_WRITE_DATA
        // refuses the folder. Entry flags are not consulted, so one that applies only to children
        // counts too.
        if ((allowed->Mask & kWritingRights) != 0 && !IsAdministratorsOrSystem(sid) &&
            !IsThisAdministrator(sid))
            return "lets others than Administrators and SYSTEM write to it";
    }
    return {};
}

namespace {

// Failed means the folder could not be examined; Refused means it was examined and found unfit.
// RunPlaceholder gives the two different exit codes.
FolderCheck CheckExisting(const std::filesystem::path& folder) {
    // The entry itself, never what a link or junction under its name points at.
    camera::FileHandle handle(
        CreateFileW(folder.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.IsValid())
        return {FolderVerdict::Failed, Failure("opening the placeholder folder", GetLastError())};
    // Attributes and security are both read from the handle, so they describe one object even if
    // the name is given to another meanwhile.
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle.Get(), &information))
        return {FolderVerdict::Failed,
                Failure("reading the placeholder folder's attributes", GetLastError())};
    // As the handle was opened without following links, a junction shows its own reparse attribute
    // here.
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return {FolderVerdict::Refused, "is no plain folder (a file, link or junction)"};
    PSID owner = nullptr;
    PACL dacl = nullptr;
    // owner and dacl point into this block, so it has to outlive the FolderLooseness call.
    LocalMemory descriptor;
    const DWORD status = GetSecurityInfo(
        handle.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &owner, nullptr, &dacl, nullptr,
        reinterpret_cast<PSECURITY_DESCRIPTOR*>(&descriptor.memory));
    // GetSecurityInfo returns its error code directly instead of through GetLastError.
    if (status != ERROR_SUCCESS)
        return {FolderVerdict::Failed, Failure("reading the placeholder folder's ACL", status)};
    if (std::string loose = FolderLooseness(owner, dacl); !loose.empty())
        return {FolderVerdict::Refused, loose};
    return {FolderVerdict::Ready, {}};
}

}  // namespace

FolderCheck PreparePlaceholderFolder(const std::filesystem::path& folder) {
    LocalMemory descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            kPlaceholderFolderSddl, SDDL_REVISION_1,
            reinterpret_cast<PSECURITY_DESCRIPTOR*>(&descriptor.memory), nullptr))
        return {FolderVerdict::Failed,
                Failure("ConvertStringSecurityDescriptorToSecurityDescriptorW", GetLastError())};
    // The access list is applied as the folder is created, so it never exists with looser
    // inherited rights. FALSE keeps the handle from being inherited.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.memory, FALSE};
    // Only the last folder of the path is created; a missing parent ends in Failed. A file of the
    // same name also gives ERROR_ALREADY_EXISTS, and CheckExisting then refuses it.
    if (CreateDirectoryW(folder.c_str(), &attributes))
        return {FolderVerdict::Ready, {}};
    // Whoever made it, and however: it is used only as it now stands.
    if (const DWORD error = GetLastError(); error != ERROR_ALREADY_EXISTS)
        return {FolderVerdict::Failed, Failure("creating the placeholder folder", error)};
    return CheckExisting(folder);
}

}  // namespace velmora::kest::vcam
