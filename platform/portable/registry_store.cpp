/*
 * Carries out key and value operations with plain file system calls and turns their failures into
 * Win32 error codes. Creating or opening a key yields a folder path, and the value and delete
 * functions take such a path, so no descriptor stays open between calls. A key deleted in the
 * meantime therefore shows only as a missing folder, which the value functions check for when a
 * call fails. The one piece of shared mutable state is the counter for temporary file names.
 */
#include "platform/portable/registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace velmora::kest::portable {
namespace {

constexpr std::size_t kTypeBytes = 4;
constexpr const char* kValuesFolder = "/values";

DWORD ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        default:
            return ERROR_GEN_FAILURE;
    }
}

bool IsFolder(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// An operation on a key whose folder has gone answers as Windows does for a deleted key.
DWORD MissingKeyOr(const std::string& keyFolder, DWORD error) {
    // The folder is looked at after the failure, so a value that is absent from an existing key
    // keeps its ERROR_FILE_NOT_FOUND.
    return IsFolder(keyFolder) ? error : ERROR_KEY_DELETED;
}

DWORD MakeFolder(const std::string& path, bool& created) {
    created = false;
    if (mkdir(path.c_str(), 0777) == 0) {
        created = true;
        return ERROR_SUCCESS;
    }
    // Trying mkdir first and accepting EEXIST lets several callers race for one folder; only the
    // one that made it gets `created` as true.
    if (errno != EEXIST)
        return ErrorFromErrno(errno);
    return IsFolder(path) ? ERROR_SUCCESS : ERROR_REGISTRY_CORRUPT;
}

bool WriteAll(int fd, const BYTE* data, std::size_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. With
        // size 0 and null data it is not entered at all.
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Keeps the temporary names of threads in one process apart; the process id in the name does so
// between processes.
std::atomic<unsigned> temporaryCounter{0};

}  // namespace

DWORD CreateKeyFolders(const std::string& base, bool createBase,
                       const std::vector<std::string>& names, std::string& folder, bool& created) {
    created = false;
    if (base.empty())
        return ERROR_PATH_NOT_FOUND;
    if (createBase) {
        std::error_code error;
        std::filesystem::create_directories(base, error);
        if (error)
            return ErrorFromErrno(error.value());
    } else if (!IsFolder(base)) {
        return ERROR_KEY_DELETED;
    }
    std::string path = base;
    for (const std::string& name : names) {
        path += "/" + name;
        // Each step overwrites `created`, so it ends up describing the last name: with "A" present
        // and "B" new it goes false, then true. With no names it stays false, even if the base was
        // just made. Folders made before a failing step remain.
        if (DWORD error = MakeFolder(path, created); error != ERROR_SUCCESS)
            return error;
    }
    folder = std::move(path);
    return ERROR_SUCCESS;
}

DWORD OpenKeyFolder(const std::string& base, const std::vector<std::string>& names,
                    std::string& folder) {
    if (base.empty())
        return ERROR_PATH_NOT_FOUND;
    std::string path = base;
    for (const std::string& name : names)
        path += "/" + name;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return ErrorFromErrno(errno);
    if (!S_ISDIR(status.st_mode))
        return ERROR_FILE_NOT_FOUND;
    folder = std::move(path);
    return ERROR_SUCCESS;
}

DWORD WriteValueFile(const std::string& keyFolder, const std::string& fileName, DWORD type,
                     const BYTE* data, DWORD size) {
    if (!IsFolder(keyFolder))
        return ERROR_KEY_DELETED;
    const std::string values = keyFolder + kValuesFolder;
    bool created = false;
    if (DWORD error = MakeFolder(values, created); error != ERROR_SUCCESS)
        return MissingKeyOr(keyFolder, error);
    // The temporary file lies in the same folder as its target because rename cannot cross file
    // systems. Its lower-case name cannot equal an escaped value name.
    const std::string temporary = values + "/tmp-" + std::to_string(getpid()) + "-" +
                                  std::to_string(temporaryCounter.fetch_add(1));
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return MissingKeyOr(keyFolder, ErrorFromErrno(errno));
    // Written byte by byte, so the file does not depend on the host's byte order: REG_QWORD (11)
    // is stored as 0B 00 00 00.
    const BYTE typeBytes[kTypeBytes] = {static_cast<BYTE>(type), static_cast<BYTE>(type >> 8),
                                        static_cast<BYTE>(type >> 16),
                                        static_cast<BYTE>(type >> 24)};
    bool written = WriteAll(fd, typeBytes, kTypeBytes) && WriteAll(fd, data, size);
    // Saved at once, because the close and unlink below may change errno.
    int error = written ? 0 : errno;
    // A delayed write error can surface at close, so the rename has to wait for its result. An
    // earlier write error takes precedence.
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(temporary.c_str(), (values + "/" + fileName).c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        return MissingKeyOr(keyFolder, ErrorFromErrno(error));
    }
    return ERROR_SUCCESS;
}

DWORD ReadValueFile(const std::string& keyFolder, const std::string& fileName, DWORD& type,
                    std::vector<BYTE>& data) {
    const std::string path = keyFolder + kValuesFolder + "/" + fileName;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return MissingKeyOr(keyFolder, ErrorFromErrno(errno));
    std::vector<BYTE> bytes;
    BYTE chunk[4096];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            close(fd);
            return ErrorFromErrno(error);
        }
        if (got == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + got);
        // Value sizes are DWORDs, so more than 0xFFFFFFFF bytes after the type could not be
        // reported to a caller.
        if (bytes.size() > kTypeBytes + 0xFFFFFFFFull) {
            close(fd);
            return ERROR_REGISTRY_CORRUPT;
        }
    }
    close(fd);
    // Exactly four bytes make a valid value with no data; fewer cannot even hold the type.
    if (bytes.size() < kTypeBytes)
        return ERROR_REGISTRY_CORRUPT;
    // Each byte is widened before its shift, since a BYTE promotes to int and 0x80 shifted by 24
    // would reach the sign bit.
    type = static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 |
           static_cast<DWORD>(bytes[2]) << 16 | static_cast<DWORD>(bytes[3]) << 24;
    data.assign(bytes.begin() + kTypeBytes, bytes.end());
    return ERROR_SUCCESS;
}

DWORD DeleteKeyFolder(const std::string& keyFolder) {
    struct stat status {};
    // remove_all reports no error for a missing path, so existence is tested first. lstat looks at
    // the entry itself, so a symbolic link counts as not found.
    if (lstat(keyFolder.c_str(), &status) != 0)
        return ErrorFromErrno(errno);
    if (!S_ISDIR(status.st_mode))
        return ERROR_FILE_NOT_FOUND;
    std::error_code error;
    std::filesystem::remove_all(keyFolder, error);
    return error ? ErrorFromErrno(error.value()) : ERROR_SUCCESS;
}

DWORD DeleteKeyContents(const std::string& keyFolder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(keyFolder, error);
    if (error)
        return MissingKeyOr(keyFolder, ErrorFromErrno(error.value()));
    // The iterator's own increment throws; this one reports.
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        // The entries include the "values" folder, so the key's own values go too; WriteValueFile
        // makes that folder again when needed.
        std::filesystem::remove_all(entries->path(), error);
        if (error)
            return ErrorFromErrno(error.value());
    }
    // A failed increment turns the iterator into the end iterator and so leaves the loop; its
    // error is still to be reported here.
    return error ? ErrorFromErrno(error.value()) : ERROR_SUCCESS;
}

}  // namespace velmora::kest::portable
