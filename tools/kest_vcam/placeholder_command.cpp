/*
 * Turns an image into a camera's placeholder file, or deletes that file so that the drawn one
 * returns. The image is decoded and fitted to a frame before the folder is touched, so a bad image
 * changes nothing on disk. The folder must then pass PreparePlaceholderFolder before the frame is
 * written. Bad images and refused folders have exit codes of their own; the other failures give
 * kFailed.
 */
#include "tools/kest_vcam/placeholder_command.h"

#include <windows.h>

#include <string>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "picture/placeholder_file_io.h"
#include "tools/kest_vcam/placeholder_folder.h"
#include "tools/kest_vcam/vcam_run.h"
#include "tools/still_picture/picture_fit.h"
#include "tools/still_picture/still_picture.h"

namespace velmora::kest::vcam {
namespace {

// Takes a Win32 code and prints it as an HRESULT: ERROR_PATH_NOT_FOUND, 3, appears as 0x80070003.
int Failed(std::FILE* err, const char* call, DWORD error) {
    std::fprintf(err, "kest-vcam: %s failed: 0x%08lX\n", call,
                 static_cast<unsigned long>(HRESULT_FROM_WIN32(error)));
    return kFailed;
}

int UseDrawn(const PlaceholderOptions& options, const std::filesystem::path& file, std::FILE* out,
             std::FILE* err) {
    // Removing the link or file under the name, never what a link points at.
    if (!DeleteFileW(file.c_str())) {
        const DWORD error = GetLastError();
        // A missing file or folder already means the drawn placeholder, so repeating the command
        // succeeds.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return Failed(err, "removing the placeholder file", error);
    }
    std::fprintf(out, "camera %u shows its drawn placeholder from its next start\n",
                 static_cast<unsigned>(options.camera));
    return kSuccess;
}

}  // namespace

int RunPlaceholder(const PlaceholderOptions& options, const std::filesystem::path& file,
                   std::FILE* out, std::FILE* err) {
    // An empty path stands for a program data folder that was not found; going on would try to
    // delete or write a file without a name.
    if (file.empty())
        return Failed(err, "finding the program data folder", ERROR_PATH_NOT_FOUND);
    if (options.useDrawn)
        return UseDrawn(options, file, out, err);

    // Decoded here, never in the service: the camera only checks and copies the result.
    camera::StillPicture still;
    std::string error;
    if (camera::LoadStillPicture(options.image, {.jpeg = true}, still, error) !=
        camera::PictureLoad::Loaded) {
        std::fprintf(err, "kest-vcam: %s\n", error.c_str());
        return kBadImage;
    }
    // The buffer has its full frame size before FitToFrame fills it.
    std::vector<std::uint8_t> frame(camera::kFrameBytes);
    camera::FitToFrame(still, frame);

    const std::filesystem::path folder = file.parent_path();
    // Must come before the write, since a folder others can change would let them replace the
    // placeholder.
    const FolderCheck check = PreparePlaceholderFolder(folder);
    if (check.verdict == FolderVerdict::Failed) {
        std::fprintf(err, "kest-vcam: %s\n", check.problem.c_str());
        return kFailed;
    }
    if (check.verdict == FolderVerdict::Refused) {
        std::fprintf(err,
                     "kest-vcam: the folder \"%ls\" %s; it is not used: remove it, or give it "
                     "the ACL kest-vcam makes (Administrators and SYSTEM full control, "
                     "LOCAL SERVICE and Users read)\n",
                     folder.c_str(), check.problem.c_str());
        return kFolderRefused;
    }
    // Zero means written; any other value is passed on as a Win32 error code.
    if (const int written = camera::WritePlaceholderFile(file, frame); written != 0)
        return Failed(err, "writing the placeholder file", static_cast<DWORD>(written));
    std::fprintf(out, "camera %u shows %ux%u \"%ls\" as its placeholder from its next start: %ls\n",
                 static_cast<unsigned>(options.camera), static_cast<unsigned>(still.width),
                 static_cast<unsigned>(still.height), options.image.c_str(), file.c_str());
    return kSuccess;
}

}  // namespace velmora::kest::vcam
