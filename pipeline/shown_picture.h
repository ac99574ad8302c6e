// Which of frame delivery's buffers hold the picture shown (the channel's frame of the last
// sequence taken, or the placeholder): one value that every step reads, changed only here.
//   - The staging frame holds it, or else the kept picture of one mode alone does: a frame
//     that went straight into such a sample is read again from the channel when another type
//     needs it.
//   - The kept picture holds the picture shown, converted for its mode, or nothing of use.
//   - The placeholder is shown only from the staging frame.
#pragma once

#include <cstdint>

#include "pipeline/video_format.h"

namespace velmora::kest::camera {

class ShownPicture {
  public:
    enum class Holder : std::uint8_t {
        Placeholder,  // the staging frame, holding the placeholder
        Frame,        // the staging frame, holding the channel's frame
        KeptOnly,     // only the kept picture; the staging frame is older
    };

    Holder Where() const { return holder_; }
    bool StagingHoldsIt() const {
        return holder_ == Holder::Placeholder || holder_ == Holder::Frame;
    }
    bool IsPlaceholder() const { return holder_ == Holder::Placeholder; }
    // The kept picture is `mode`'s picture of the picture shown.
    bool KeptHolds(const VideoMode& mode) const { return keptMode_ == &mode; }

    // The placeholder was copied into the staging frame; the kept picture is `keptMode`'s of
    // it where the same pass made that, else of no use.
    void PlaceholderInStaging(const VideoMode* keptMode = nullptr) {
        holder_ = Holder::Placeholder;
        keptMode_ = keptMode;
    }
    // A new frame, in the staging frame only.
    void NewFrameInStaging() {
        holder_ = Holder::Frame;
        keptMode_ = nullptr;
    }
    // A new frame went into a sample and into `mode`'s kept picture, not the staging frame.
    void NewFrameInKeptOnly(const VideoMode& mode) {
        holder_ = Holder::KeptOnly;
        keptMode_ = &mode;
    }
    // The frame shown was read again into the staging frame; a kept picture stays of use.
    void SameFrameReadAgain() {
        if (!StagingHoldsIt())
            holder_ = Holder::Frame;
    }
    // The kept picture is about to be overwritten. Ignored while it is the only holder,
    // which no step overwrites before reading the frame again.
    void KeptOverwritten() {
        if (StagingHoldsIt())
            keptMode_ = nullptr;
    }
    // `mode`'s kept picture was made from the staging frame.
    void KeptMadeFromStaging(const VideoMode& mode) {
        if (StagingHoldsIt())
            keptMode_ = &mode;
    }

  private:
    Holder holder_ = Holder::Placeholder;
    const VideoMode* keptMode_ = nullptr;
};

}  // namespace velmora::kest::camera
