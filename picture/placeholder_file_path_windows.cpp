#include <shlobj.h>

#include "picture/placeholder_file.h"
#include "picture/placeholder_file_io.h"
#include "picture/placeholder_location.h"

namespace velmora::kest::camera {
namespace {

struct TaskMemory {
    ~TaskMemory() { CoTaskMemFree(text); }
    PWSTR text = nullptr;
};

}  // namespace

// The documented folder for data of every user that services read; the Frame Server's
// account resolves it like any other.
std::filesystem::path PlaceholderFilePath(std::uint32_t camera) try {
    TaskMemory folder;
    if (FAILED(
            SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DEFAULT, nullptr, &folder.text)) ||
        folder.text == nullptr || folder.text[0] == L'\0')
        return {};
    return std::filesystem::path(folder.text) / kPlaceholderFolderName /
           PlaceholderFileName(camera);
} catch (...) {
    return {};  // no memory for the name: the drawn placeholder serves
}

}  // namespace velmora::kest::camera
