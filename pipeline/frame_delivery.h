// What a sample request does once the stream has let it through: bring the picture shown up
// to date and turn it into the current media type's picture inside a sample of the
// pipeline's allocator. The sample is taken and its buffer locked before the frame step, so
// that a new frame goes from the channel into the sample in one pass, which also writes the
// copy kept for repeats: the type's converted picture where it has one. A picture shown
// again is only copied. A smaller mode's picture is the frame shrunk and converted band by
// band in that same pass. The stream calls it under its mutex.
#pragma once

#include <cstdint>
#include <span>

#include "channel/camera_channel_name.h"
#include "channel/channel_view.h"
#include "channel/frame_channel.h"
#include "channel/placeholder_timer.h"
#include "picture/band_shrink.h"
#include "pipeline/locked_picture.h"
#include "pipeline/sample_allocation.h"
#include "pipeline/shown_picture.h"
#include "pipeline/video_format.h"
#include "platform/api.h"
#include "platform/byte_buffer.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera {

class FrameDelivery {
  public:
    // Reads only camera `camera`'s frame channel and placeholder file.
    explicit FrameDelivery(std::uint32_t camera)
        : channel_(CameraChannelName(camera)), camera_(camera) {}

    // The pipeline's allocator, used from the next start or request on: E_POINTER for null,
    // E_NOINTERFACE where it is no video sample allocator.
    HRESULT UseAllocator(IUnknown* allocator) { return allocation_.Provide(allocator); }

    // What a start does: the pictures allocated, the placeholder read from the camera's file,
    // or drawn where that file is no good, and shown; the allocator initialized for the
    // current type of `streamDescriptor`. False, with nothing shown changed, when the memory
    // cannot be had.
    bool Start(IMFStreamDescriptor* streamDescriptor);
    void Stop() { placeholderTimer_.StreamStopped(); }

    // One request's sample, the current type of `streamDescriptor` deciding its picture.
    // The frame step runs even when the sample cannot be made.
    HRESULT MakeSample(IMFStreamDescriptor* streamDescriptor, ComPtr<IMFSample>* sample);

  private:
    // What the frame step did to the picture shown, and whether the same pass wrote the
    // sample's picture too.
    enum class FrameStep { Kept, Replaced, ReplacedWithSample };

    // The sample and its buffer, locked for its picture.
    struct Target {
        const VideoMode* mode = &kDefaultMode;
        SampleLayout layout = kNv12Layout;
        ComPtr<IMFSample> sample;
        ComPtr<IMFMediaBuffer> buffer;
        LockedPicture picture;
        // Every type but full-size RGB32, whose picture is the staging frame itself, keeps
        // its converted picture for repeats.
        bool KeepsConvertedPicture() const {
            return mode->width != kFrameWidth || mode->format != SampleFormat::Rgb32;
        }
        bool IsFullSizeNv12() const {
            return mode->width == kFrameWidth && mode->format == SampleFormat::Nv12;
        }
    };

    HRESULT PrepareMode(IMFStreamDescriptor* streamDescriptor, Target* target);
    HRESULT PrepareTarget(IMFStreamDescriptor* streamDescriptor, Target* target);
    FrameStep UpdateStagingFrame(std::uint64_t requestTime, Target& target);
    FrameStep TakeNewFrame(std::uint64_t requestTime, Target& target);
    bool ReadIntoSample(std::span<const std::uint8_t> frame, Target& target);
    FrameStep CopyPlaceholderIn(Target& target);
    bool FillFromShown(std::uint64_t requestTime, Target& target);
    void BringStagingUpToDate(std::uint64_t requestTime);
    bool ReadStagingAgain(std::uint64_t requestTime);
    bool MakeKeptPicture(std::span<const std::uint8_t> source, Target& target, ByteBuffer& kept,
                         std::uint32_t& keptPitch, std::span<std::uint8_t> sourceCopy);
    HRESULT BuildSample(LONGLONG sampleTime, Target& target, ComPtr<IMFSample>* sample);

    FrameChannel channel_;
    std::uint32_t camera_;
    PlaceholderTimer placeholderTimer_{PlaceholderTimer::kDefaultInterval,
                                       PlaceholderTimer::kDefaultTimeout};
    SampleAllocation allocation_;
    // Which of the buffers below hold the picture shown.
    ShownPicture shown_;
    std::uint64_t lastSequence_ = 0;
    // The picture shown as a frame while shown_ says so, else an older one.
    ByteBuffer stagingFrame_;
    ByteBuffer placeholderFrame_;
    // Frames are read here first and swapped into stagingFrame only when the read was
    // consistent, so a torn read never reaches a sample.
    ByteBuffer readFrame_;
    // The converted picture of the last sample of a type that keeps one, written in the
    // same pass as that sample's buffer: a consumer may write into a buffer it holds, so a
    // repeat is copied from here. Full-size NV12 is kept at its sample's pitch, every other
    // type packed.
    ByteBuffer keptPicture_;
    std::uint32_t keptPitch_ = 0;
    // A read straight into the sample writes its kept picture here, swapped into
    // keptPicture only when the read was consistent, so that a torn read leaves the picture
    // shown as it was.
    ByteBuffer spareKeptPicture_;
    std::uint32_t spareKeptPitch_ = 0;
    // Shrinks a frame for a smaller mode band by band, with buffers of its own.
    BandShrinker shrinker_;
};

}  // namespace velmora::kest::camera
