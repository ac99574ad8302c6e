#include "tools/kest_pipewire/placeholder_setting.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "picture/placeholder_file_io.h"
#include "picture/placeholder_location.h"
#include "platform/api.h"
#include "platform/portable/registry_root.h"
#include "platform/portable/utf16_from_utf8.h"
#include "tools/still_picture/picture_fit.h"
#include "tools/still_picture/still_picture.h"

namespace velmora::kest::camera::pipewire {
namespace {

int Failed(std::FILE* err, const char* what, int error) {
    std::fprintf(err, "kest-pipewire: %s failed: %s\n", what, std::strerror(error));
    return kPlaceholderFailed;
}

// Made where missing; an existing one is used only when it is a folder of this user's, so
// that nobody else chooses what the camera shows.
int PrepareFolder(const std::filesystem::path& folder, std::FILE* err) {
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error)
        return Failed(err, ("creating " + folder.parent_path().string()).c_str(), error.value());
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        return Failed(err, ("creating " + folder.string()).c_str(), errno);
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0)
        return Failed(err, ("reading " + folder.string()).c_str(), errno);
    const char* problem = nullptr;
    if (!S_ISDIR(status.st_mode))
        problem = "is no plain folder (a file or link)";
    else if (status.st_uid != geteuid())
        problem = "belongs to another user";
    else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        problem = "lets others write to it";
    if (problem != nullptr) {
        std::fprintf(err, "kest-pipewire: the folder \"%s\" %s; it is not used: remove it\n",
                     folder.c_str(), problem);
        return kPlaceholderRefused;
    }
    return kPlaceholderSet;
}

// The value the camera reads to find the folder.
int RecordFolder(const std::filesystem::path& folder, std::FILE* err) {
    std::u16string value;
    if (!portable::Utf16FromUtf8(folder.native(), value))
        return Failed(err, "naming the placeholder folder", EILSEQ);
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPlaceholderFolderKey, 0, nullptr, 0,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        status = RegSetValueExW(key, kPlaceholderFolderValue, 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
        RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS) {
        std::fprintf(err, "kest-pipewire: recording the placeholder folder in %s failed: %ld\n",
                     portable::RegistryRoot().c_str(), static_cast<long>(status));
        return kPlaceholderFailed;
    }
    return kPlaceholderSet;
}

int UseDrawn(std::uint32_t camera, std::FILE* out, std::FILE* err) {
    // The name itself goes, never what a link under it points at.
    const std::filesystem::path file = PlaceholderFilePath(camera);
    if (!file.empty() && unlink(file.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
        return Failed(err, ("removing " + file.string()).c_str(), errno);
    std::fprintf(out, "camera %u shows its drawn placeholder from its next start\n",
                 static_cast<unsigned>(camera));
    return kPlaceholderSet;
}

}  // namespace

std::filesystem::path PlaceholderFolder() {
    const std::filesystem::path registry = portable::RegistryRoot();
    if (registry.empty())
        return {};
    return registry.parent_path() / "placeholders";
}

int SetPlaceholder(std::uint32_t camera, const std::string& picture, std::FILE* out,
                   std::FILE* err) {
    if (picture.empty())
        return UseDrawn(camera, out, err);
    const std::filesystem::path folder = PlaceholderFolder();
    if (folder.empty())
        return Failed(err, "finding the configuration folder (HOME)", ENOENT);

    // Decoded here, never in the camera: it only checks and copies the result.
    StillPicture still;
    std::string error;
    if (LoadStillPicture(picture, {}, still, error) != PictureLoad::Loaded) {
        std::fprintf(err, "kest-pipewire: %s\n", error.c_str());
        return kPlaceholderBadImage;
    }
    std::vector<std::uint8_t> frame(kFrameBytes);
    FitToFrame(still, frame);

    if (const int prepared = PrepareFolder(folder, err); prepared != kPlaceholderSet)
        return prepared;
    if (const int recorded = RecordFolder(folder, err); recorded != kPlaceholderSet)
        return recorded;
    const std::filesystem::path file = PlaceholderFilePath(camera);
    if (file.empty())
        return Failed(err, "reading back the placeholder folder", ENOENT);
    if (const int written = WritePlaceholderFile(file, frame); written != 0)
        return Failed(err, ("writing " + file.string()).c_str(), written);
    std::fprintf(out, "camera %u shows %ux%u \"%s\" as its placeholder from its next start: %s\n",
                 static_cast<unsigned>(camera), static_cast<unsigned>(still.width),
                 static_cast<unsigned>(still.height), picture.c_str(), file.c_str());
    return kPlaceholderSet;
}

}  // namespace velmora::kest::camera::pipewire
