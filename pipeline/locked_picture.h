// A sample's 2D buffer locked for writing its picture, at the pitch the buffer chose, which
// need not be the row length; unlocked when it goes.
#pragma once

#include <cstdint>
#include <span>

#include "pipeline/video_format.h"
#include "platform/api.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera {

class LockedPicture {
  public:
    LockedPicture() = default;
    ~LockedPicture() { Unlock(); }
    LockedPicture(const LockedPicture&) = delete;
    LockedPicture& operator=(const LockedPicture&) = delete;

    // Locks `buffer` for writing with Lock2DSize, or Lock2D where the buffer has only the
    // first 2D interface. A pitch or length that cannot hold `layout` is refused with
    // E_UNEXPECTED, the buffer unlocked again.
    HRESULT Lock(IMFMediaBuffer* buffer, const SampleLayout& layout);
    void Unlock();

    bool IsLocked() const { return static_cast<bool>(planes_); }
    // Every row at the pitch, from the first row's first byte.
    std::span<std::uint8_t> Bytes() const { return {scanline0_, length_}; }
    std::uint32_t Pitch() const { return pitch_; }
    // The rows follow each other with no gap, as in the packed picture.
    bool IsPacked() const { return pitch_ == rowBytes_; }

  private:
    ComPtr<IMF2DBuffer> planes_;
    std::uint8_t* scanline0_ = nullptr;
    std::uint32_t pitch_ = 0;
    std::uint32_t rowBytes_ = 0;
    std::size_t length_ = 0;
};

}  // namespace velmora::kest::camera
