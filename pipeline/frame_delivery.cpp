#include "pipeline/frame_delivery.h"

#include <cstring>
#include <utility>

#include "channel/channel_read.h"
#include "picture/nv12_conversion.h"
#include "picture/picture_copy.h"
#include "picture/placeholder_file.h"
#include "picture/placeholder_file_io.h"
#include "picture/placeholder_picture.h"
#include "picture/yuy2_conversion.h"
#include "pipeline/stream_clocks.h"
#include "pipeline/video_media_type.h"

namespace velmora::kest::camera {

static_assert(kPlaceholderPixelBytes == kStagingFrameBytes, "the placeholder file holds a frame");

namespace {

// `rows` rows of `rowBytes` from one pitch to another; one copy when the pitches agree.
void CopyRows(const std::uint8_t* source, std::uint32_t sourcePitch, std::uint8_t* destination,
              std::uint32_t destinationPitch, std::uint32_t rowBytes, std::uint32_t rows) {
    if (sourcePitch == destinationPitch) {
        std::memcpy(destination, source, std::size_t{sourcePitch} * (rows - 1) + rowBytes);
        return;
    }
    for (std::uint32_t row = 0; row < rows; ++row) {
        std::memcpy(destination + std::size_t{row} * destinationPitch,
                    source + std::size_t{row} * sourcePitch, rowBytes);
    }
}

}  // namespace

bool FrameDelivery::Start() {
    if (!stagingFrame_.GrowTo(kStagingFrameBytes) ||
        !placeholderFrame_.GrowTo(kStagingFrameBytes) || !readFrame_.GrowTo(kStagingFrameBytes)) {
        return false;
    }
    // Whatever a refused file left in the buffer is drawn over; a failed drawing leaves the
    // opaque black fallback, which is shown all the same.
    if (!ReadPlaceholderFile(PlaceholderFilePath(camera_), placeholderFrame_.Bytes()))
        RenderPlaceholder(placeholderFrame_.Bytes(), kStagingStride, {kFrameWidth, kFrameHeight});
    std::memcpy(stagingFrame_.Data(), placeholderFrame_.Data(), kStagingFrameBytes);
    NotePlaceholderInStaging();
    placeholderTimer_.StreamStarted();
    return true;
}

HRESULT FrameDelivery::MakeSample(IMFStreamDescriptor* streamDescriptor,
                                  ComPtr<IMFSample>* sample) {
    const std::uint64_t requestTime = RequestTimeNanoseconds();
    // A sample that cannot be prepared fails the request only after the frame step, which
    // runs all the same.
    Target target;
    const HRESULT prepared = PrepareTarget(streamDescriptor, &target);
    const FrameStep step = UpdateStagingFrame(requestTime, target);
    if (FAILED(prepared))
        return prepared;
    if (step != FrameStep::ReplacedWithSample && !FillFromStaging(requestTime, target))
        return E_UNEXPECTED;
    return BuildSample(MFGetSystemTime(), target, sample);
}

HRESULT FrameDelivery::PrepareTarget(IMFStreamDescriptor* streamDescriptor, Target* target) {
    {
        ComPtr<IMFMediaTypeHandler> handler;
        HRESULT hr = streamDescriptor->GetMediaTypeHandler(handler.Put());
        if (FAILED(hr))
            return hr;
        ComPtr<IMFMediaType> type;
        if (FAILED(handler->GetCurrentMediaType(type.Put())) || !type) {
            if (FAILED(handler->GetMediaTypeByIndex(0, type.Put())) || !type) {
                return MF_E_INVALIDMEDIATYPE;
            }
        }
        hr = FindVideoMode(type.Get(), &target->mode);
        if (FAILED(hr))
            return hr;
    }
    target->layout = LayoutOf(*target->mode);
    if (!recycler_) {
        recycler_ = ComPtr<BufferRecycler>::Adopt(BufferRecycler::Create());
        if (!recycler_)
            return E_OUTOFMEMORY;
    }
    if (HRESULT hr = recycler_->Take(target->layout, &target->buffer); FAILED(hr))
        return hr;
    if (HRESULT hr = target->picture.Lock(target->buffer.Get(), target->layout); FAILED(hr))
        return hr;
    // A kept picture and its spare, so that the first new frame allocates nothing.
    const std::size_t pictureBytes = target->picture.Bytes().size();
    const std::size_t packedBytes = target->layout.packedLength;
    if ((target->IsFullSizeNv12() &&
         (!outputBuffer_.GrowTo(pictureBytes) || !spareOutput_.GrowTo(pictureBytes))) ||
        (target->KeepsModePicture() &&
         (!modePicture_.GrowTo(packedBytes) || !spareModePicture_.GrowTo(packedBytes)))) {
        target->picture.Unlock();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

FrameDelivery::FrameStep FrameDelivery::UpdateStagingFrame(std::uint64_t requestTime,
                                                           Target& target) {
    const FrameStep step = TakeNewFrame(requestTime, target);
    if (step != FrameStep::Kept)
        return step;
    if (!placeholderTimer_.PlaceholderDue(requestTime))
        return FrameStep::Kept;
    // Copied over itself, the placeholder would change nothing.
    if (stagingIsPlaceholder_)
        return FrameStep::Kept;
    return CopyPlaceholderIn(target);
}

void FrameDelivery::NotePlaceholderInStaging() {
    stagingIsCurrent_ = true;
    stagingIsPlaceholder_ = true;
    outputIsCurrent_ = false;
    modePictureMode_ = nullptr;
}

FrameDelivery::FrameStep FrameDelivery::TakeNewFrame(std::uint64_t requestTime, Target& target) {
    ChannelRead channelRead(channel_);
    const ChannelView& view = channelRead.View();
    if (!view.IsValid())
        return FrameStep::Kept;
    view.WriteHeartbeat(HeartbeatMicroseconds());

    const std::uint64_t sequence = view.LatestSequence();
    if (sequence == 0 || sequence == lastSequence_ || !channelRead.SectionWhole())
        return FrameStep::Kept;
    // Only the first copy fills the sample as well: a producer that keeps overtaking the
    // read costs plain copies after it.
    bool firstCopy = true;
    bool intoSample = false;
    std::uint64_t stamp = 0;
    const bool read = view.ReadLatestFrameWith(
        [&](std::span<const std::uint8_t> frame, int) {
            intoSample = firstCopy && target.picture.IsLocked() && ReadIntoSample(frame, target);
            firstCopy = false;
            if (!intoSample)
                CopyPicture(frame, readFrame_.Bytes());
        },
        stamp);
    // A spoiled read is as unreadable as a foreign channel: what it made is not kept.
    if (!read || channelRead.Spoiled())
        return FrameStep::Kept;
    KeepWhatTheReadMade(intoSample, target);
    // The value read above, not one met during the read's attempts.
    lastSequence_ = sequence;
    placeholderTimer_.NoteFrame(requestTime);
    return intoSample ? FrameStep::ReplacedWithSample : FrameStep::Replaced;
}

// Into the sample and a spare kept picture, or for full-size RGB32 into the sample and the
// read frame; nothing the picture shown depends on is written.
bool FrameDelivery::ReadIntoSample(std::span<const std::uint8_t> frame, Target& target) {
    if (target.KeepsModePicture())
        return MakeModePicture(frame, target, spareModePicture_, {});
    if (!target.IsNv12()) {
        // Rows at another pitch are copied from the staging frame afterwards.
        return target.picture.IsPacked() &&
               CopyPicture(frame, readFrame_.Bytes(), target.picture.Bytes());
    }
    return ConvertInto(frame, target, spareOutput_, spareOutputPitch_, {});
}

// After a consistent read: its kept picture, or the read frame as the new staging frame, is
// now the picture shown.
void FrameDelivery::KeepWhatTheReadMade(bool intoSample, const Target& target) {
    stagingIsPlaceholder_ = false;
    modePictureMode_ = nullptr;
    outputIsCurrent_ = false;
    if (!intoSample || !target.KeepsConvertedPicture()) {
        stagingFrame_.Swap(readFrame_);
        stagingIsCurrent_ = true;
        return;
    }
    stagingIsCurrent_ = false;
    if (target.KeepsModePicture()) {
        modePicture_.Swap(spareModePicture_);
        modePictureMode_ = target.mode;
        return;
    }
    outputBuffer_.Swap(spareOutput_);
    std::swap(outputPitch_, spareOutputPitch_);
    outputIsCurrent_ = true;
}

FrameDelivery::FrameStep FrameDelivery::CopyPlaceholderIn(Target& target) {
    NotePlaceholderInStaging();
    const bool locked = target.picture.IsLocked();
    if (locked && target.KeepsModePicture() &&
        MakeModePicture(placeholderFrame_.Bytes(), target, modePicture_, stagingFrame_.Bytes())) {
        modePictureMode_ = target.mode;
        return FrameStep::ReplacedWithSample;
    }
    if (locked && target.IsFullSizeNv12() &&
        ConvertInto(placeholderFrame_.Bytes(), target, outputBuffer_, outputPitch_,
                    stagingFrame_.Bytes())) {
        outputIsCurrent_ = true;
        return FrameStep::ReplacedWithSample;
    }
    if (locked && !target.KeepsModePicture() && !target.IsNv12() && target.picture.IsPacked()) {
        CopyPicture(placeholderFrame_.Bytes(), stagingFrame_.Bytes(), target.picture.Bytes());
        return FrameStep::ReplacedWithSample;
    }
    CopyPicture(placeholderFrame_.Bytes(), stagingFrame_.Bytes());
    return FrameStep::Replaced;
}

bool FrameDelivery::FillFromStaging(std::uint64_t requestTime, Target& target) {
    if (target.KeepsModePicture())
        return FillFromModePicture(requestTime, target);
    std::uint8_t* picture = target.picture.Bytes().data();
    const std::uint32_t pitch = target.picture.Pitch();
    const SampleLayout& layout = target.layout;
    if (target.IsNv12() && outputIsCurrent_) {
        CopyRows(outputBuffer_.Data(), outputPitch_, picture, pitch, layout.rowBytes, layout.rows);
        return true;
    }
    BringStagingUpToDate(requestTime);
    if (!target.IsNv12()) {
        CopyRows(stagingFrame_.Data(), kStagingStride, picture, pitch, layout.rowBytes,
                 layout.rows);
        return true;
    }
    if (!ConvertInto(stagingFrame_.Bytes(), target, outputBuffer_, outputPitch_, {}))
        return false;
    outputIsCurrent_ = true;
    return true;
}

bool FrameDelivery::FillFromModePicture(std::uint64_t requestTime, Target& target) {
    if (modePictureMode_ == target.mode) {
        CopyRows(modePicture_.Data(), target.layout.rowBytes, target.picture.Bytes().data(),
                 target.picture.Pitch(), target.layout.rowBytes, target.layout.rows);
        return true;
    }
    BringStagingUpToDate(requestTime);
    modePictureMode_ = nullptr;
    if (!MakeModePicture(stagingFrame_.Bytes(), target, modePicture_, {}))
        return false;
    modePictureMode_ = target.mode;
    return true;
}

// For a type whose kept picture does not hold the picture shown. The frame shown was not
// copied when it came; it is read again, or a newer one where the producer has gone on. A
// channel that no longer gives a whole frame leaves no picture to show but the placeholder.
void FrameDelivery::BringStagingUpToDate(std::uint64_t requestTime) {
    if (stagingIsCurrent_ || ReadStagingAgain(requestTime))
        return;
    CopyPicture(placeholderFrame_.Bytes(), stagingFrame_.Bytes());
    NotePlaceholderInStaging();
}

bool FrameDelivery::ReadStagingAgain(std::uint64_t requestTime) {
    ChannelRead channelRead(channel_);
    const ChannelView& view = channelRead.View();
    if (!view.IsValid())
        return false;
    const std::uint64_t sequence = view.LatestSequence();
    std::uint64_t stamp = 0;
    if (sequence == 0 || !channelRead.SectionWhole() ||
        !view.ReadLatestFrame(readFrame_.Bytes(), kStagingStride, stamp) || channelRead.Spoiled())
        return false;
    stagingFrame_.Swap(readFrame_);
    stagingIsCurrent_ = true;
    if (sequence != lastSequence_) {
        // The producer has gone on since: the newer frame is taken as any new frame is.
        lastSequence_ = sequence;
        placeholderTimer_.NoteFrame(requestTime);
        outputIsCurrent_ = false;
        modePictureMode_ = nullptr;
    }
    return true;
}

// The sample's picture and its copy in `kept` in one pass over `source`, which is also
// copied to `sourceCopy` when that is not empty; nothing is written when it returns false.
bool FrameDelivery::MakeModePicture(std::span<const std::uint8_t> source, Target& target,
                                    ByteBuffer& kept, std::span<std::uint8_t> sourceCopy) {
    const VideoMode& mode = *target.mode;
    const SampleLayout& layout = target.layout;
    if (!kept.GrowTo(layout.packedLength))
        return false;
    const std::span<std::uint8_t> keptBytes = kept.Bytes().first(layout.packedLength);
    if (mode.width == kFrameWidth) {
        return ConvertBgraToYuy2Pass(source, kStagingStride, kFrameWidth, kFrameHeight,
                                     {target.picture.Bytes(), target.picture.Pitch(), keptBytes,
                                      layout.rowBytes, sourceCopy});
    }
    const PictureFormat format = mode.format == SampleFormat::Nv12   ? PictureFormat::Nv12
                                 : mode.format == SampleFormat::Yuy2 ? PictureFormat::Yuy2
                                                                     : PictureFormat::Bgra;
    return shrinker_.ShrinkAndConvert(source, kStagingStride, {kFrameWidth, kFrameHeight},
                                      {{mode.width, mode.height},
                                       format,
                                       target.picture.Bytes(),
                                       target.picture.Pitch(),
                                       keptBytes,
                                       layout.rowBytes,
                                       sourceCopy});
}

bool FrameDelivery::ConvertInto(std::span<const std::uint8_t> source, Target& target,
                                ByteBuffer& kept, std::uint32_t& keptPitch,
                                std::span<std::uint8_t> sourceCopy) {
    keptPitch = target.picture.Pitch();
    return ConvertBgraToNv12Pass(source, kStagingStride, kFrameWidth, kFrameHeight,
                                 {target.picture.Bytes(), keptPitch, kept.Bytes(), sourceCopy});
}

HRESULT FrameDelivery::BuildSample(LONGLONG sampleTime, Target& target, ComPtr<IMFSample>* sample) {
    target.picture.Unlock();
    target.buffer->SetCurrentLength(target.layout.packedLength);  // not looked at
    ComPtr<IMFTrackedSample> tracked;
    HRESULT hr = MFCreateTrackedSample(tracked.Put());
    if (FAILED(hr))
        return hr;
    ComPtr<IMFSample> made;
    hr = tracked->QueryInterface(IID_IMFSample, made.PutVoid());
    if (FAILED(hr))
        return hr;
    hr = made->AddBuffer(target.buffer.Get());
    if (FAILED(hr))
        return hr;
    // Last: from here on the sample's release hands its buffer back.
    hr = recycler_->Track(tracked.Get(), target.buffer.Get());
    if (FAILED(hr))
        return hr;
    made->SetSampleTime(sampleTime);
    made->SetSampleDuration(SampleDurationOf(*target.mode));
    *sample = std::move(made);
    return S_OK;
}

}  // namespace velmora::kest::camera
