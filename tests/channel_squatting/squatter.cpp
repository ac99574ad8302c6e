/*
 * Makes a shared memory object under kFrameChannelName and maps it, once with Windows calls and
 * once with POSIX calls. A constructor that fails partway leaves base_ null, which Made() reports,
 * and keeps the handle or descriptor it already has. The destructor therefore tests the view and
 * the handle separately.
 */
#include "tests/channel_squatting/squatter.h"

#include "channel/frame_channel_layout.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/portable/object_namespace.h"
#endif

namespace velmora::kest::camera::testing {

#ifdef _WIN32

Squatter::Squatter(const SquatterPlan& plan) : size_(plan.size) {
    handle_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr,
                                 plan.readOnly ? PAGE_READONLY : PAGE_READWRITE, 0, plan.size,
                                 kFrameChannelName);
    if (handle_ == nullptr)
        return;
    base_ = static_cast<std::uint8_t*>(MapViewOfFile(
        handle_, plan.readOnly ? FILE_MAP_READ : FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size_));
}

Squatter::~Squatter() {
    if (base_ != nullptr)
        UnmapViewOfFile(base_);
    if (handle_ != nullptr)
        CloseHandle(handle_);
}

#else

// The object is made directly, as a process of another user would, not through the layer.
Squatter::Squatter(const SquatterPlan& plan) : size_(plan.size) {
    const std::string name = portable::PosixObjectName(kFrameChannelName);
    // O_EXCL refuses a name that already exists, so a valid fd_ means this object created the
    // section and its destructor may unlink the name.
    fd_ = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd_ < 0)
        return;
    void* view = MAP_FAILED;
    if (ftruncate(fd_, static_cast<off_t>(size_)) == 0)
        view = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (view == MAP_FAILED)
        return;
    base_ = static_cast<std::uint8_t*>(view);
    const mode_t mode = plan.readOnly ? 0444 : static_cast<mode_t>(plan.mode);
    // Changing the mode after mmap keeps the existing view writable, even at 0444. The mode goes
    // before the owner because only the owner or a privileged process may change it.
    if (fchmod(fd_, mode) != 0 || (plan.owner >= 0 && fchown(fd_, static_cast<uid_t>(plan.owner),
                                                             static_cast<gid_t>(-1)) != 0)) {
        munmap(base_, size_);
        base_ = nullptr;
    }
}

Squatter::~Squatter() {
    if (base_ != nullptr)
        munmap(base_, size_);
    if (fd_ >= 0) {
        close(fd_);
        shm_unlink(portable::PosixObjectName(kFrameChannelName).c_str());
    }
}

#endif

}  // namespace velmora::kest::camera::testing
