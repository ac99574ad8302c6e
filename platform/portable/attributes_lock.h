// The lock of an attribute store: recursive, because a caller that holds LockStore goes on
// calling the store's own methods from the same thread, and owner-checked, because an
// UnlockStore from a thread that does not hold the lock must not release someone else's.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace velmora::kest::portable {

class AttributesLock {
  public:
    AttributesLock() = default;
    AttributesLock(const AttributesLock&) = delete;
    AttributesLock& operator=(const AttributesLock&) = delete;

    void lock();
    // False when the calling thread does not hold the lock; nothing changes then.
    bool unlock();

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::thread::id owner_;
    unsigned depth_ = 0;
};

// Scoped hold of an AttributesLock for the length of one store method.
class AttributesGuard {
  public:
    explicit AttributesGuard(AttributesLock& lock) : lock_(lock) { lock_.lock(); }
    ~AttributesGuard() { lock_.unlock(); }
    AttributesGuard(const AttributesGuard&) = delete;
    AttributesGuard& operator=(const AttributesGuard&) = delete;

  private:
    AttributesLock& lock_;
};

}  // namespace velmora::kest::portable
