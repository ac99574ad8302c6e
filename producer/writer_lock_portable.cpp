// The lock is flock on a descriptor of the section itself: every producer that opens the
// channel meets the same object, and the kernel drops the lock with the last descriptor of
// a process that dies.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "producer/writer_lock.h"

namespace velmora::kest::camera {

struct WriterLock::Holder {
    int fd;
};

WriterLockResult WriterLock::Take(const WCHAR* channelName, HANDLE section) {
    (void)channelName;
    if (holder_ != nullptr)
        return WriterLockResult::Taken;
    const int sectionFd = portable::SectionDescriptor(section);
    if (sectionFd < 0)
        return WriterLockResult::Failed;
    // A descriptor of its own, so that the lock lives as long as this object whatever the
    // mapping's handle does. flock belongs to the open file description, so every other open
    // of the section (another producer, in this process or another) is refused.
    auto* holder = new (std::nothrow) Holder{-1};
    if (holder == nullptr)
        return WriterLockResult::Failed;
    const int fd = fcntl(sectionFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        delete holder;
        return WriterLockResult::Failed;
    }
    int locked;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        close(fd);
        delete holder;
        return error == EWOULDBLOCK ? WriterLockResult::Busy : WriterLockResult::Failed;
    }
    holder->fd = fd;
    holder_ = holder;
    return WriterLockResult::Taken;
}

void WriterLock::Release() {
    if (holder_ == nullptr)
        return;
    // Explicitly: the mapping's own descriptor shares the lock and may stay open.
    flock(holder_->fd, LOCK_UN);
    close(holder_->fd);
    delete holder_;
    holder_ = nullptr;
}

}  // namespace velmora::kest::camera
