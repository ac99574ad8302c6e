// The folder of the placeholder files: read by the camera inside the Frame Server's
// service, so only administrators and the system may write to it. Made with that ACL where
// it is missing; an existing one is used only when nobody else can write to it.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace velmora::kest::vcam {

// Administrators and SYSTEM full control, LOCAL SERVICE (the Frame Server's account) and
// Users read, inherited by the files, nothing inherited from the parent; owned by the
// Administrators group.
inline constexpr wchar_t kPlaceholderFolderSddl[] =
    L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FRFX;;;LS)(A;OICI;FRFX;;;BU)";

enum class FolderVerdict {
    Ready,
    Failed,   // a system call failed; `problem` names it and its result
    Refused,  // not a plain folder, owned by someone else, or writable by others
};

struct FolderCheck {
    FolderVerdict verdict;
    std::string problem;
};

// Empty when only Administrators, SYSTEM and the administrator running this may write to a
// folder of this owner and access list; else what is wrong, for the refusal line.
std::string FolderLooseness(PSID owner, PACL dacl);

// Makes `folder` with the ACL above when it is missing, else checks the one that is there.
FolderCheck PreparePlaceholderFolder(const std::filesystem::path& folder);

}  // namespace velmora::kest::vcam
