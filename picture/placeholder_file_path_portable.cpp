#include <array>
#include <string>

#include "picture/placeholder_file.h"
#include "picture/placeholder_file_io.h"
#include "picture/placeholder_location.h"
#include "platform/portable/utf8_from_utf16.h"

namespace velmora::kest::camera {
namespace {

class OpenKey {
  public:
    OpenKey() = default;
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    ~OpenKey() {
        if (key_ != nullptr)
            RegCloseKey(key_);
    }
    HKEY* Put() { return &key_; }
    HKEY Get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

// A folder path longer than any the system takes is no folder.
constexpr DWORD kMaxFolderBytes = 4096 * sizeof(WCHAR);

}  // namespace

std::filesystem::path PlaceholderFilePath(std::uint32_t camera) try {
    OpenKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPlaceholderFolderKey, 0, KEY_QUERY_VALUE, key.Put()) !=
        ERROR_SUCCESS)
        return {};
    std::array<WCHAR, kMaxFolderBytes / sizeof(WCHAR)> value{};
    DWORD type = REG_NONE;
    DWORD size = kMaxFolderBytes;
    if (RegQueryValueExW(key.Get(), kPlaceholderFolderValue, nullptr, &type,
                         reinterpret_cast<LPBYTE>(value.data()), &size) != ERROR_SUCCESS ||
        type != REG_SZ || size % sizeof(WCHAR) != 0)
        return {};
    std::u16string_view folder(value.data(), size / sizeof(WCHAR));
    // Stored with or without its terminating null, as the writer chose.
    if (const std::size_t end = folder.find(u'\0'); end != std::u16string_view::npos)
        folder = folder.substr(0, end);
    std::string utf8;
    if (folder.empty() || folder.front() != u'/' || !portable::Utf8FromUtf16(folder, utf8))
        return {};
    return std::filesystem::path(utf8) / PlaceholderFileName(camera);
} catch (...) {
    return {};  // no memory for the name: the drawn placeholder serves
}

}  // namespace velmora::kest::camera
