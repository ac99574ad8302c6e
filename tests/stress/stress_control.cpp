/*
 * Shares three 64-bit words between the test and its producer process through a named section
 * backed by the page file. Create and Open both end in Map, which must succeed before any other
 * public method runs, since those go straight through block_. The words are plain integers reached
 * through atomic_ref: the Note and Request stores are releases and the loads acquires, so the
 * reader of a value also sees what its writer did before storing it.
 */
#include "tests/stress/stress_control.h"

#include <atomic>

namespace velmora::kest::camera::testing {
namespace {

// Block takes 24 of these bytes, three words of 8.
constexpr DWORD kControlBytes = 4096;

// Copies each char by value, so names must be plain ASCII.
std::basic_string<WCHAR> Widen(const std::string& text) {
    return std::basic_string<WCHAR>(text.begin(), text.end());
}

}  // namespace

bool StressControl::Create(const std::string& name) {
    return Map(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kControlBytes,
                                  Widen(name).c_str()));
}

bool StressControl::Open(const std::string& name) {
    return Map(OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, Widen(name).c_str()));
}

bool StressControl::Map(HANDLE handle) {
    handle_ = MappingHandle(handle);
    if (!handle_)
        return false;
    view_ = MappedView(
        MapViewOfFile(handle_.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, kControlBytes));
    block_ = static_cast<Block*>(view_.Get());
    // Null when the view could not be mapped, even though handle_ is then set.
    return block_ != nullptr;
}

void StressControl::RequestStop() {
    std::atomic_ref<std::uint64_t>(block_->stop).store(1, std::memory_order_release);
}

bool StressControl::StopRequested() const {
    return std::atomic_ref<std::uint64_t>(block_->stop).load(std::memory_order_acquire) != 0;
}

void StressControl::NotePublished(std::uint64_t frames) {
    std::atomic_ref<std::uint64_t>(block_->published).store(frames, std::memory_order_release);
}

std::uint64_t StressControl::Published() const {
    return std::atomic_ref<std::uint64_t>(block_->published).load(std::memory_order_acquire);
}

void StressControl::NoteInsideSlotWrite(std::uint64_t frame) {
    std::atomic_ref<std::uint64_t>(block_->insideSlotWrite).store(frame, std::memory_order_release);
}

std::uint64_t StressControl::InsideSlotWrite() const {
    return std::atomic_ref<std::uint64_t>(block_->insideSlotWrite).load(std::memory_order_acquire);
}

void StressControl::Clear() {
    std::atomic_ref<std::uint64_t>(block_->stop).store(0, std::memory_order_relaxed);
    std::atomic_ref<std::uint64_t>(block_->published).store(0, std::memory_order_relaxed);
    // Stored last and with release: a reader that acquires this zero sees the other two cleared as
    // well.
    std::atomic_ref<std::uint64_t>(block_->insideSlotWrite).store(0, std::memory_order_release);
}

}  // namespace velmora::kest::camera::testing
