// The SIGBUS side of the guard. The handler only reads this thread's guard record, maps
// anonymous pages and chains: all of it async-signal-safe. The record lives in static TLS
// (initial-exec), so the handler never makes the loader allocate it, even on a thread that
// never guarded a read.
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "channel/section_read_guard.h"

namespace velmora::kest::camera {
namespace {

struct GuardRecord {
    std::uintptr_t begin;
    std::uintptr_t end;
    volatile sig_atomic_t armed;
    volatile sig_atomic_t spoiled;
};

__attribute__((tls_model("initial-exec"))) thread_local GuardRecord tlsGuard{};

struct sigaction previousAction {};
std::uintptr_t pageSize = 4096;
std::once_flag installed;

void ChainToPrevious(int signal, siginfo_t* info, void* context) {
    if ((previousAction.sa_flags & SA_SIGINFO) != 0 && previousAction.sa_sigaction != nullptr) {
        previousAction.sa_sigaction(signal, info, context);
        return;
    }
    if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
        return;
    }
    // The default action: back to it, and the faulting access, run again on return, ends the
    // process as it would have without the guard.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
    GuardRecord& guard = tlsGuard;
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (guard.armed != 0 && address >= guard.begin && address < guard.end) {
        // Zero pages from the faulting one to the view's end: the read goes on over them, and
        // later pages past the cut fault no more.
        const std::uintptr_t page = address & ~(pageSize - 1);
        void* mapped = mmap(reinterpret_cast<void*>(page), guard.end - page, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (mapped != MAP_FAILED) {
            guard.spoiled = 1;
            return;
        }
    }
    ChainToPrevious(signal, info, context);
}

void InstallHandler() {
    pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previousAction);
}

}  // namespace

SectionReadGuard::SectionReadGuard(std::span<const std::uint8_t> view) {
    std::call_once(installed, InstallHandler);
    GuardRecord& guard = tlsGuard;
    const auto begin = reinterpret_cast<std::uintptr_t>(view.data());
    guard.begin = begin;
    // A view ends where its last page does.
    guard.end = (begin + view.size() + pageSize - 1) & ~(pageSize - 1);
    guard.spoiled = 0;
    // The range before the flag, and both before the reads: the handler runs on this thread.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    guard.armed = view.empty() ? 0 : 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

SectionReadGuard::~SectionReadGuard() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tlsGuard.armed = 0;
}

bool SectionReadGuard::Spoiled() const {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return tlsGuard.spoiled != 0;
}

bool SectionHoldsBytes(HANDLE section, std::size_t bytes) {
    const int fd = portable::SectionDescriptor(section);
    struct stat status {};
    return fd >= 0 && fstat(fd, &status) == 0 && status.st_size >= 0 &&
           static_cast<std::uint64_t>(status.st_size) >= bytes;
}

}  // namespace velmora::kest::camera
