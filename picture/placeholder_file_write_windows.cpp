/*
 * Writes the placeholder to a temporary file named after the process, flushes and closes it, then
 * moves it over the final name. Once the temporary file exists, a failure at any step leads to its
 * deletion and a nonzero error code.
 */
#include <string>

#include "picture/file_handle_windows.h"
#include "picture/placeholder_file.h"
#include "picture/placeholder_file_io.h"
#include "platform/api.h"

namespace velmora::kest::camera {
namespace {

bool WriteAll(HANDLE file, const std::uint8_t* from, std::size_t length) {
    while (length > 0) {
        // WriteFile takes a 32-bit count, so longer data goes out in pieces of at most 0x40000000
        // bytes.
        const DWORD ask = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
        DWORD put = 0;
        if (!WriteFile(file, from, ask, &put, nullptr) || put == 0)
            return false;
        from += put;
        length -= put;
    }
    return true;
}

}  // namespace

int WritePlaceholderFile(const std::filesystem::path& file, std::span<const std::uint8_t> picture) {
    if (file.empty() || picture.size() != kPlaceholderPixelBytes)
        return ERROR_INVALID_PARAMETER;
    const std::span<const std::uint8_t, kPlaceholderPixelBytes> frame =
        picture.first<kPlaceholderPixelBytes>();
    const PlaceholderHeader header = MakePlaceholderHeader(frame);
    // The process id keeps two writing processes from choosing the same temporary name.
    const std::wstring temporary =
        file.native() + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    // CREATE_NEW: a name planted in the folder is never written through. The new file takes
    // the folder's inherited ACL.
    FileHandle handle(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.IsValid())
        return static_cast<int>(GetLastError());
    // Close is part of the chain, so a failure to close also stops the move. The chain ends at the
    // first failing step, whose error is read next.
    bool written = WriteAll(handle.Get(), header.data(), header.size()) &&
                   WriteAll(handle.Get(), frame.data(), frame.size()) &&
                   FlushFileBuffers(handle.Get()) && handle.Close();
    DWORD error = written ? ERROR_SUCCESS : GetLastError();
    // After a failed write the handle may still be open, and it was opened without sharing, so the
    // deletion below needs it closed. The error code is already saved.
    handle.Close();
    if (written && !MoveFileExW(temporary.c_str(), file.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        written = false;
        error = GetLastError();
    }
    if (!written) {
        DeleteFileW(temporary.c_str());
        // A write that reports success but stores nothing may leave no error set; the substitute
        // code keeps the result nonzero.
        return static_cast<int>(error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT);
    }
    return 0;
}

}  // namespace velmora::kest::camera
