// What a sample request does once the stream has let it through: bring the picture shown up
// to date, turn it into the current media type's picture inside a 2D buffer of the
// platform's, and wrap that in a tracked sample whose buffer comes back for later samples.
// The buffer is chosen and locked before the frame step, so that a new frame goes from the
// channel into the sample in one pass, which also writes the copy kept for repeats: the
// type's converted picture where it has one, else the staging frame. A picture shown again
// is only copied. A smaller mode's picture is the frame shrunk and converted band by band in
// that same pass. The stream calls it under its mutex.
#pragma once

#include <cstdint>
#include <span>

#include "channel/camera_channel_name.h"
#include "channel/channel_view.h"
#include "channel/frame_channel.h"
#include "channel/placeholder_timer.h"
#include "picture/band_shrink.h"
#include "pipeline/buffer_recycler.h"
#include "pipeline/locked_picture.h"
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

    // What a start does: the pictures allocated, the placeholder read from the camera's file,
    // or drawn where that file is no good, and shown. False, with nothing shown changed,
    // when the memory cannot be had.
    bool Start();
    void Stop() { placeholderTimer_.StreamStopped(); }

    // One request's sample, the current type of `streamDescriptor` deciding its picture.
    // The frame step runs even when the sample cannot be made.
    HRESULT MakeSample(IMFStreamDescriptor* streamDescriptor, ComPtr<IMFSample>* sample);

  private:
    // What the frame step did to the staging frame, and whether the same pass wrote the
    // sample's picture too.
    enum class FrameStep { Kept, Replaced, ReplacedWithSample };

    // The sample's buffer, locked for its picture.
    struct Target {
        const VideoMode* mode = &kDefaultMode;
        SampleLayout layout = kNv12Layout;
        ComPtr<IMFMediaBuffer> buffer;
        LockedPicture picture;
        bool IsNv12() const { return mode->format == SampleFormat::Nv12; }
        // A full-size NV12 or RGB32 picture, kept in outputBuffer or being the staging frame
        // itself; every other mode's picture is kept in modePicture.
        bool KeepsModePicture() const {
            return mode->width != kFrameWidth || mode->format == SampleFormat::Yuy2;
        }
        bool IsFullSizeNv12() const { return IsNv12() && !KeepsModePicture(); }
        // Every type but full-size RGB32 keeps a converted picture.
        bool KeepsConvertedPicture() const { return IsNv12() || KeepsModePicture(); }
    };

    HRESULT PrepareTarget(IMFStreamDescriptor* streamDescriptor, Target* target);
    // The staging frame now holds the placeholder, and no kept picture the picture shown.
    void NotePlaceholderInStaging();
    FrameStep UpdateStagingFrame(std::uint64_t requestTime, Target& target);
    FrameStep TakeNewFrame(std::uint64_t requestTime, Target& target);
    bool ReadIntoSample(std::span<const std::uint8_t> frame, Target& target);
    void KeepWhatTheReadMade(bool intoSample, const Target& target);
    FrameStep CopyPlaceholderIn(Target& target);
    bool FillFromStaging(std::uint64_t requestTime, Target& target);
    bool FillFromModePicture(std::uint64_t requestTime, Target& target);
    void BringStagingUpToDate(std::uint64_t requestTime);
    bool ReadStagingAgain(std::uint64_t requestTime);
    bool MakeModePicture(std::span<const std::uint8_t> source, Target& target, ByteBuffer& kept,
                         std::span<std::uint8_t> sourceCopy);
    bool ConvertInto(std::span<const std::uint8_t> source, Target& target, ByteBuffer& kept,
                     std::uint32_t& keptPitch, std::span<std::uint8_t> sourceCopy);
    HRESULT BuildSample(LONGLONG sampleTime, Target& target, ComPtr<IMFSample>* sample);

    FrameChannel channel_;
    std::uint32_t camera_;
    PlaceholderTimer placeholderTimer_{PlaceholderTimer::kDefaultInterval,
                                       PlaceholderTimer::kDefaultTimeout};
    // The picture shown as a frame, when stagingIsCurrent; else an older one. A new frame
    // read straight into a type that keeps a converted picture is not copied here: the
    // staging frame is read again from the channel only when another type needs it.
    ByteBuffer stagingFrame_;
    ByteBuffer placeholderFrame_;
    // The NV12 picture of the last NV12 sample, written in the same pass as that sample's
    // buffer, at its pitch: a consumer may write into a buffer it holds, so a repeat is
    // copied from here. An RGB32 sample's picture is the staging frame itself.
    ByteBuffer outputBuffer_;
    std::uint32_t outputPitch_ = 0;
    // A read straight into the sample writes its kept picture here, swapped into
    // outputBuffer (or modePicture) only when the read was consistent, so that a torn read
    // leaves the picture shown as it was.
    ByteBuffer spareOutput_;
    std::uint32_t spareOutputPitch_ = 0;
    // Frames are read here first and swapped into stagingFrame only when the read was
    // consistent, so a torn read never reaches a sample.
    ByteBuffer readFrame_;
    // Shrinks a frame for a smaller mode band by band, with buffers of its own.
    BandShrinker shrinker_;
    // The packed picture of the last sample of a mode that keeps one, written in the
    // same pass as that sample's buffer, of the staging frame as it is now for
    // modePictureMode (null when it holds none of the current staging frame): a repeat is
    // copied from here.
    ByteBuffer modePicture_;
    ByteBuffer spareModePicture_;
    const VideoMode* modePictureMode_ = nullptr;
    std::uint64_t lastSequence_ = 0;
    // outputBuffer holds the NV12 conversion of the staging frame as it is now.
    bool outputIsCurrent_ = false;
    // The staging frame holds the picture shown: the frame of lastSequence or the placeholder.
    bool stagingIsCurrent_ = false;
    // The staging frame holds the placeholder picture as drawn at the last start.
    bool stagingIsPlaceholder_ = false;
    // Made by the first request; shared with every sample that is out.
    ComPtr<BufferRecycler> recycler_;
};

}  // namespace velmora::kest::camera
