// The channel's named section made or opened directly, as a foreign producer would, with
// no header written.
#pragma once

#include <cstdint>

#include "channel/frame_channel_layout.h"
#include "platform/api.h"

namespace velmora::kest::camera::testing {

// Owns one handle and one read-write view of the section for its lifetime. Construction reports no
// error: if creating or mapping fails, Base() is null, so a test must check it before it uses
// Header(), which dereferences the same pointer.
class RawSection {
  public:
    explicit RawSection(DWORD size) : size_(size) {
        handle_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size,
                                     kFrameChannelName);
        if (handle_ != nullptr)
            base_ = static_cast<std::uint8_t*>(
                MapViewOfFile(handle_, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size));
    }
    ~RawSection() {
        // The view goes before the handle, and each is released only if it was obtained.
        if (base_ != nullptr)
            UnmapViewOfFile(base_);
        if (handle_ != nullptr)
            CloseHandle(handle_);
    }
    // A copy would unmap the same view and close the same handle twice.
    RawSection(const RawSection&) = delete;
    RawSection& operator=(const RawSection&) = delete;

    std::uint8_t* Base() const { return base_; }
    DWORD Size() const { return size_; }
    FrameChannelHeader& Header() const { return *reinterpret_cast<FrameChannelHeader*>(base_); }

  private:
    DWORD size_;
    HANDLE handle_ = nullptr;
    std::uint8_t* base_ = nullptr;
};

}  // namespace velmora::kest::camera::testing
