#include "tools/kest_vcam/vcam_run.h"

#include <optional>
#include <string>
#include <vector>

#include "kest_version.h"
#include "picture/placeholder_file_io.h"
#include "tools/kest_vcam/camera_record.h"
#include "tools/kest_vcam/library_check.h"
#include "tools/kest_vcam/placeholder_command.h"

namespace velmora::kest::vcam {
namespace {

constexpr char kUnsupportedLine[] =
    "kest-vcam: this system has no virtual camera support (MFCreateVirtualCamera needs "
    "Windows 11, build 22000 or later)\n";

const char* WhoseText(MFVirtualCameraAccess access) {
    return access == MFVirtualCameraAccess_AllUsers ? "all users" : "this user";
}

int Report(std::FILE* err, const CallOutcome& outcome) {
    std::fprintf(err, "kest-vcam: %s failed: 0x%08lX\n", outcome.call,
                 static_cast<unsigned long>(outcome.hr));
    return kFailed;
}

std::vector<CameraIdentity> Recorded() {
    std::vector<CameraIdentity> cameras;
    for (MFVirtualCameraAccess access :
         {MFVirtualCameraAccess_CurrentUser, MFVirtualCameraAccess_AllUsers}) {
        if (std::optional<CameraIdentity> camera = ReadRecord(access))
            cameras.push_back(*camera);
    }
    return cameras;
}

int Add(const Options& options, VirtualCameras& cameras, std::FILE* out, std::FILE* err) {
    const LibraryCheck check = CheckLibrary(ReadClassRegistration(), ProfileFolders());
    if (check.verdict != LibraryVerdict::Ready) {
        std::fprintf(err, "%ls\n", RefusalLine(check).c_str());
        return kRefused;
    }
    if (!cameras.IsSupported()) {
        std::fputs(kUnsupportedLine, err);
        return kUnsupported;
    }
    const CameraIdentity camera{
        options.friendlyName, MFVirtualCameraLifetime_System,
        options.allUsers ? MFVirtualCameraAccess_AllUsers : MFVirtualCameraAccess_CurrentUser};
    const std::optional<CameraIdentity> earlier = ReadRecord(camera.access);
    if (earlier && !(*earlier == camera)) {
        std::fprintf(err,
                     "kest-vcam: \"%ls\" is already added for %s; run kest-vcam remove first\n",
                     earlier->friendlyName.c_str(), WhoseText(camera.access));
        return kFailed;
    }
    // Recorded first: a camera that remove could not name again is never made.
    if (const LSTATUS status = WriteRecord(camera); status != ERROR_SUCCESS)
        return Report(err, {"recording the camera for remove", HRESULT_FROM_WIN32(status)});
    if (const CallOutcome outcome = cameras.Add(camera); outcome.call) {
        if (!earlier)
            DeleteRecord(camera.access);
        return Report(err, outcome);
    }
    std::fprintf(out, "added \"%ls\" for %s (apps show it as \"%ls Windows Virtual Camera\")\n",
                 camera.friendlyName.c_str(), WhoseText(camera.access),
                 camera.friendlyName.c_str());
    return kSuccess;
}

int Remove(VirtualCameras& cameras, std::FILE* out, std::FILE* err) {
    if (!cameras.IsSupported()) {
        std::fputs(kUnsupportedLine, err);
        return kUnsupported;
    }
    std::vector<CameraIdentity> made = Recorded();
    const bool unrecorded = made.empty();
    // Earlier versions kept no record; they made this one.
    if (unrecorded)
        made.push_back({kDefaultFriendlyName, MFVirtualCameraLifetime_System,
                        MFVirtualCameraAccess_CurrentUser});
    int result = kSuccess;
    for (const CameraIdentity& camera : made) {
        if (const CallOutcome outcome = cameras.Remove(camera); outcome.call) {
            result = Report(err, outcome);
            continue;
        }
        if (!unrecorded) {
            if (const LSTATUS status = DeleteRecord(camera.access); status != ERROR_SUCCESS)
                result = Report(err, {"deleting the camera's record", HRESULT_FROM_WIN32(status)});
        }
        std::fprintf(out, "removed \"%ls\" for %s\n", camera.friendlyName.c_str(),
                     WhoseText(camera.access));
    }
    return result;
}

int Status(VirtualCameras& cameras, std::FILE* out) {
    const ClassRegistration registration = ReadClassRegistration();
    if (!registration.machinePath.empty())
        std::fprintf(out, "camera class: registered, %ls\n", registration.machinePath.c_str());
    else
        std::fputs("camera class: not registered\n", out);
    if (!registration.userPath.empty())
        std::fprintf(out, "camera class for this user only: %ls\n", registration.userPath.c_str());
    const LibraryCheck check = CheckLibrary(registration, ProfileFolders());
    if (check.verdict == LibraryVerdict::Ready) {
        std::fputs("library check: passes\n", out);
    } else {
        // The refusal line without its program prefix.
        std::wstring line = RefusalLine(check);
        line.erase(0, line.find(L": ") + 2);
        std::fprintf(out, "library check: fails: %ls\n", line.c_str());
    }
    const bool supported = cameras.IsSupported();
    std::fputs(supported ? "virtual camera support: yes\n"
                         : "virtual camera support: no (MFCreateVirtualCamera needs Windows 11, "
                           "build 22000 or later)\n",
               out);
    const std::vector<CameraIdentity> made = Recorded();
    if (made.empty())
        std::fputs("virtual camera: none added by kest-vcam\n", out);
    for (const CameraIdentity& camera : made)
        std::fprintf(out, "virtual camera: \"%ls\" for %s\n", camera.friendlyName.c_str(),
                     WhoseText(camera.access));
    if (check.verdict != LibraryVerdict::Ready)
        return kRefused;
    return supported ? kSuccess : kUnsupported;
}

}  // namespace

int Run(const Options& options, VirtualCameras& cameras, std::FILE* out, std::FILE* err) {
    switch (options.command) {
        case Command::Add:
            return Add(options, cameras, out, err);
        case Command::Remove:
            return Remove(cameras, out, err);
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
    return kUsage;
}

}  // namespace velmora::kest::vcam
