// The lock is a named mutex beside the channel. A mutex belongs to the thread that took it
// and is released only by that thread, while an SDK handle may be used and closed from any
// thread: so one thread of the lock's own takes it and holds it until Release. When the
// process dies, its threads die with it and the mutex is abandoned, which frees the camera
// for the next producer at once.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "channel/local_memory.h"
#include "producer/writer_lock.h"

namespace velmora::kest::camera {
namespace {

// Full access for the accounts that may produce: LocalSystem, LocalService and interactive
// users. App packages and restricted code only read the channel; they could hold the lock
// with no more than the right to wait on it, so they get nothing.
constexpr const WCHAR* kWriterLockAccessRule = KEST_WIDE("D:(A;;GA;;;SY)(A;;GA;;;LS)(A;;GA;;;IU)");
constexpr const WCHAR* kWriterLockSuffix = KEST_WIDE(".writer");

}  // namespace

struct WriterLock::Holder {
    void Run(const std::wstring& name);

    std::mutex mutex;
    std::condition_variable changed;
    bool decided = false;
    WriterLockResult result = WriterLockResult::Failed;
    bool releaseRequested = false;
    std::thread thread;
};

void WriterLock::Holder::Run(const std::wstring& name) {
    WriterLockResult outcome = WriterLockResult::Failed;
    HANDLE lock = nullptr;
    PSECURITY_DESCRIPTOR converted = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(kWriterLockAccessRule, SDDL_REVISION_1,
                                                             &converted, nullptr)) {
        LocalMemory descriptor(converted);
        SECURITY_ATTRIBUTES attributes{};
        attributes.nLength = sizeof(SECURITY_ATTRIBUTES);
        attributes.lpSecurityDescriptor = descriptor.Get();
        attributes.bInheritHandle = FALSE;
        lock = CreateMutexW(&attributes, FALSE, name.c_str());
        if (lock == nullptr) {
            // A mutex of that name exists that this user may not open: another user's
            // producer holds the camera.
            outcome = GetLastError() == ERROR_ACCESS_DENIED ? WriterLockResult::Busy
                                                            : WriterLockResult::Failed;
        } else {
            // Abandoned: its last owner died without releasing it, so the camera is free.
            const DWORD wait = WaitForSingleObject(lock, 0);
            outcome = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED ? WriterLockResult::Taken
                      : wait == WAIT_TIMEOUT                          ? WriterLockResult::Busy
                                                                      : WriterLockResult::Failed;
        }
    }
    {
        std::unique_lock guard(mutex);
        decided = true;
        result = outcome;
        changed.notify_all();
        if (outcome == WriterLockResult::Taken)
            changed.wait(guard, [this] { return releaseRequested; });
    }
    if (outcome == WriterLockResult::Taken)
        ReleaseMutex(lock);
    if (lock != nullptr)
        CloseHandle(lock);
}

WriterLockResult WriterLock::Take(const WCHAR* channelName, HANDLE section) {
    (void)section;
    if (holder_ != nullptr)
        return WriterLockResult::Taken;
    std::unique_ptr<Holder> holder(new (std::nothrow) Holder);
    if (holder == nullptr)
        return WriterLockResult::Failed;
    WriterLockResult result = WriterLockResult::Failed;
    try {
        std::wstring name = std::wstring(channelName) + kWriterLockSuffix;
        Holder* running = holder.get();
        holder->thread = std::thread([running, name = std::move(name)] { running->Run(name); });
        std::unique_lock guard(holder->mutex);
        holder->changed.wait(guard, [&] { return holder->decided; });
        result = holder->result;
    } catch (const std::exception&) {
        // No thread (or no memory for the name): nothing is held.
        result = WriterLockResult::Failed;
    }
    if (result != WriterLockResult::Taken) {
        if (holder->thread.joinable())
            holder->thread.join();
        return result;
    }
    holder_ = holder.release();
    return WriterLockResult::Taken;
}

void WriterLock::Release() {
    if (holder_ == nullptr)
        return;
    {
        std::lock_guard guard(holder_->mutex);
        holder_->releaseRequested = true;
    }
    holder_->changed.notify_all();
    holder_->thread.join();
    delete holder_;
    holder_ = nullptr;
}

}  // namespace velmora::kest::camera
