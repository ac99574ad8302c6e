#include "picture/file_handle_windows.h"
#include "picture/placeholder_file.h"
#include "picture/placeholder_file_io.h"
#include "platform/api.h"

namespace velmora::kest::camera {
namespace {

bool ReadExactly(HANDLE file, std::uint8_t* into, std::size_t length) {
    while (length > 0) {
        const DWORD ask = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
        DWORD got = 0;
        if (!ReadFile(file, into, ask, &got, nullptr) || got == 0)
            return false;  // an error, or the file shrank since its size was read
        into += got;
        length -= got;
    }
    return true;
}

}  // namespace

bool ReadPlaceholderFile(const std::filesystem::path& file, std::span<std::uint8_t> frame) {
    if (file.empty() || frame.size() < kPlaceholderPixelBytes)
        return false;
    // The link or reparse point itself is opened, never what it points at, and is then
    // refused by its attributes; a directory does not open without backup semantics. Others
    // may still read, and replace or delete the file, while it is read here.
    const FileHandle handle(CreateFileW(
        file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle.IsValid())
        return false;
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(handle.Get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle.Get(), &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return false;
    const ULONGLONG size =
        (ULONGLONG{information.nFileSizeHigh} << 32) | ULONGLONG{information.nFileSizeLow};
    if (size != kPlaceholderFileBytes)
        return false;
    PlaceholderHeader header{};
    if (!ReadExactly(handle.Get(), header.data(), header.size()) || !IsPlaceholderHeader(header))
        return false;
    const std::span<std::uint8_t, kPlaceholderPixelBytes> picture =
        frame.first<kPlaceholderPixelBytes>();
    return ReadExactly(handle.Get(), picture.data(), picture.size()) &&
           IsPlaceholderFile(header, picture);
}

}  // namespace velmora::kest::camera
