// A sample's buffer locked for writing its picture: a 2D buffer at the pitch it chose, which
// need not be the row length, any other buffer at the type's default stride; unlocked when
// it goes.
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

    // Locks `buffer` for writing with IMF2DBuffer2::Lock2DSize where it has that interface,
    // else with IMFMediaBuffer::Lock, whose rows follow each other at the row length. A pitch
    // or length that cannot hold `layout` is refused with E_UNEXPECTED, the buffer unlocked
    // again.
    HRESULT Lock(IMFMediaBuffer* buffer, const SampleLayout& layout);
    void Unlock();

    bool IsLocked() const { return planes_ || whole_; }
    // Every row at the pitch, from the first row's first byte.
    std::span<std::uint8_t> Bytes() const { return {scanline0_, length_}; }
    std::uint32_t Pitch() const { return pitch_; }
    // The rows follow each other with no gap, as in the packed picture.
    bool IsPacked() const { return pitch_ == rowBytes_; }

  private:
    ComPtr<IMF2DBuffer2> planes_;
    ComPtr<IMFMediaBuffer> whole_;
    std::uint8_t* scanline0_ = nullptr;
    std::uint32_t pitch_ = 0;
    std::uint32_t rowBytes_ = 0;
    std::size_t length_ = 0;
};

}  // namespace velmora::kest::camera
