#include "tools/kest_vcam/vcam_run.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kest_version.h"
#include "picture/placeholder_file_io.h"
#include "server/camera_identity.h"
#include "tools/kest_vcam/camera_record.h"
#include "tools/kest_vcam/library_check.h"
#include "tools/kest_vcam/placeholder_command.h"

namespace velmora::kest::vcam {
namespace {

int ReportUnsupported(std::FILE* err, const Support& support) {
    std::fprintf(err, "kest-vcam: this system has no virtual camera support: %s\n",
                 support.missing.c_str());
    return kUnsupported;
}

const char* WhoseText(MFVirtualCameraAccess access) {
    return access == MFVirtualCameraAccess_AllUsers ? "all users" : "this user";
}

// Gives back the exit code so that callers can print and return in one statement. The outcome must
// be a failed one, since its call is printed as text. The cast prints the result as unsigned hex,
// so access denied reads 0x80070005.
int Report(std::FILE* err, const CallOutcome& outcome) {
    std::fprintf(err, "kest-vcam: %s failed: 0x%08lX\n", outcome.call,
                 static_cast<unsigned long>(outcome.hr));
    return kFailed;
}

// A failed call on a camera of `access`. The system refuses to make any virtual camera while
// the camera privacy setting is off, and a camera for all users to anyone but an
// administrator; either way the bare code would not tell the user what to change.
int Report(std::FILE* err, const CallOutcome& outcome, MFVirtualCameraAccess access) {
    if (outcome.hr != E_ACCESSDENIED || std::string(outcome.call) != "MFCreateVirtualCamera")
        return Report(err, outcome);
    std::fprintf(err,
                 "kest-vcam: MFCreateVirtualCamera was refused (0x%08lX): the privacy setting "
                 "\"Let apps access your camera\" is off%s\n",
                 static_cast<unsigned long>(outcome.hr),
                 access == MFVirtualCameraAccess_AllUsers
                     ? ", or this is not an administrator, which --all-users needs"
                     : "");
    return kFailed;
}

// Each access's record of camera `number`.
std::vector<CameraIdentity> Recorded(std::uint32_t number) {
    std::vector<CameraIdentity> cameras;
    for (MFVirtualCameraAccess access :
         {MFVirtualCameraAccess_CurrentUser, MFVirtualCameraAccess_AllUsers}) {
        // A missing record adds nothing, so the list holds zero, one or two cameras, the current
        // user's first.
        if (std::optional<CameraIdentity> camera = ReadRecord(number, access))
            cameras.push_back(*camera);
    }
    return cameras;
}

// The options that name camera `number` again on remove's command line.
std::string CameraOption(std::uint32_t number) {
    // Empty for camera 1 because remove takes that number by default. The leading space lets the
    // text follow "remove" directly in the message.
    return number == 1 ? std::string() : " --camera " + std::to_string(number);
}

// "passes", or "fails: " and the refusal line without its program prefix.
std::wstring CheckText(const LibraryCheck& check) {
    if (check.verdict == LibraryVerdict::Ready)
        return L"passes";
    std::wstring line = RefusalLine(check);
    // Cuts through the first colon and space, so "kest-vcam: reason" leaves "reason". This counts
    // on RefusalLine having such a prefix.
    line.erase(0, line.find(L": ") + 2);
    return L"fails: " + line;
}

int Add(const Options& options, VirtualCameras& cameras, std::FILE* out, std::FILE* err) {
    const LibraryCheck check =
        CheckLibrary(ReadClassRegistration(options.camera), ProfileFolders());
    if (check.verdict != LibraryVerdict::Ready) {
        std::fprintf(err, "%ls\n", RefusalLine(check).c_str());
        return kRefused;
    }
    if (const Support support = cameras.CheckSupport(); !support.supported)
        return ReportUnsupported(err, support);
    const CameraIdentity camera{
        options.camera, options.friendlyName, MFVirtualCameraLifetime_System,
        options.allUsers ? MFVirtualCameraAccess_AllUsers : MFVirtualCameraAccess_CurrentUser};
    const std::optional<CameraIdentity> earlier = ReadRecord(camera.camera, camera.access);
    if (earlier && !(*earlier == camera)) {
        std::fprintf(err,
                     "kest-vcam: \"%ls\" is already added for %s; run kest-vcam remove%s first\n",
                     earlier->friendlyName.c_str(), WhoseText(camera.access),
                     CameraOption(camera.camera).c_str());
        return kFailed;
    }
    // Recorded first: a camera that remove could not name again is never made.
    if (const LSTATUS status = WriteRecord(camera); status != ERROR_SUCCESS)
        return Report(err, {"recording the camera for remove", HRESULT_FROM_WIN32(status)});
    if (const CallOutcome outcome = cameras.Add(camera); outcome.call) {
        if (!earlier)
            DeleteRecord(camera.camera, camera.access);
        return Report(err, outcome, camera.access);
    }
    std::fprintf(out, "added \"%ls\" for %s (apps show it as \"%ls Windows Virtual Camera\")\n",
                 camera.friendlyName.c_str(), WhoseText(camera.access),
                 camera.friendlyName.c_str());
    return kSuccess;
}

int Remove(const Options& options, VirtualCameras& cameras, std::FILE* out, std::FILE* err) {
    if (const Support support = cameras.CheckSupport(); !support.supported)
        return ReportUnsupported(err, support);
    const std::uint32_t first = options.allCameras ? 1 : options.camera;
    const std::uint32_t last = options.allCameras ? camera::kCameraCount : options.camera;
    int result = kSuccess;
    for (std::uint32_t number = first; number <= last; ++number) {
        std::vector<CameraIdentity> made = Recorded(number);
        const bool unrecorded = made.empty();
        // Without a record, the camera as add makes it by default: for camera 1 also the
        // one earlier versions made, which kept no record. --all tries that for camera 1
        // alone, which is all earlier versions could add.
        if (unrecorded) {
            if (options.allCameras && number != 1)
                continue;
            made.push_back({number, camera::FindCamera(number)->defaultName,
                            MFVirtualCameraLifetime_System, MFVirtualCameraAccess_CurrentUser});
        }
        for (const CameraIdentity& camera : made) {
            if (const CallOutcome outcome = cameras.Remove(camera); outcome.call) {
                result = Report(err, outcome, camera.access);
                continue;
            }
            if (!unrecorded) {
                if (const LSTATUS status = DeleteRecord(camera.camera, camera.access);
                    status != ERROR_SUCCESS)
                    result =
                        Report(err, {"deleting the camera's record", HRESULT_FROM_WIN32(status)});
            }
            std::fprintf(out, "removed \"%ls\" for %s\n", camera.friendlyName.c_str(),
                         WhoseText(camera.access));
        }
    }
    return result;
}

int Status(VirtualCameras& cameras, std::FILE* out) {
    const std::vector<std::wstring> profileFolders = ProfileFolders();
    const ClassRegistration registration = ReadClassRegistration(1);
    if (!registration.machinePath.empty())
        std::fprintf(out, "camera class: registered, %ls\n", registration.machinePath.c_str());
    else
        std::fputs("camera class: not registered\n", out);
    if (!registration.userPath.empty())
        std::fprintf(out, "camera class for this user only: %ls\n", registration.userPath.c_str());
    const LibraryCheck check = CheckLibrary(registration, profileFolders);
    std::fprintf(out, "library check: %ls\n", CheckText(check).c_str());
    bool refused = check.verdict != LibraryVerdict::Ready;
    const Support support = cameras.CheckSupport();
    const bool supported = support.supported;
    if (supported)
        std::fputs("virtual camera support: yes\n", out);
    else
        std::fprintf(out, "virtual camera support: no (%s)\n", support.missing.c_str());
    bool any = false;
    for (std::uint32_t number = 1; number <= camera::kCameraCount; ++number) {
        const std::vector<CameraIdentity> made = Recorded(number);
        if (made.empty())
            continue;
        any = true;
        // Each camera's own class: the Frame Server loads the library registered for it.
        const ClassRegistration own = ReadClassRegistration(number);
        const LibraryCheck ownCheck = CheckLibrary(own, profileFolders);
        refused = refused || ownCheck.verdict != LibraryVerdict::Ready;
        const std::wstring where = own.machinePath.empty() ? std::wstring(L"not registered")
                                                           : L"registered, " + own.machinePath;
        for (const CameraIdentity& camera : made) {
            std::fprintf(out,
                         "virtual camera %u: \"%ls\" for %s, class %ls %ls, library check: %ls\n",
                         static_cast<unsigned>(number), camera.friendlyName.c_str(),
                         WhoseText(camera.access), camera::FindCamera(number)->clsidText,
                         where.c_str(), CheckText(ownCheck).c_str());
        }
    }
    if (!any)
        std::fputs("virtual camera: none added by kest-vcam\n", out);
    if (refused)
        return kRefused;
    return supported ? kSuccess : kUnsupported;
}

}  // namespace

// Expects options that ParseOptions accepted. The given cameras are used by add, remove and status
// only, so the other commands need no virtual-camera support.
int Run(const Options& options, VirtualCameras& cameras, std::FILE* out, std::FILE* err) {
    switch (options.command) {
        case Command::Add:
            return Add(options, cameras, out, err);
        case Command::Remove:
            return Remove(options, cameras, out, err);
        case Command::Status:
            return Status(cameras, out);
        case Command::Version:
            std::fprintf(out, "kest-vcam %s\n", KEST_VERSION_TEXT);
            return kSuccess;
        case Command::Help:
            return tools::ShowHelp(out, VcamHelp());
        case Command::Placeholder:
            return RunPlaceholder(options.placeholder,
                                  camera::PlaceholderFilePath(options.placeholder.camera), out,
                                  err);
    }
    // Reached only by a command value outside the enumerators, as each case above returns.
    return kUsage;
}

}  // namespace velmora::kest::vcam
