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

bool FrameDelivery::Start(IMFStreamDescriptor* streamDescriptor) {
    if (!stagingFrame_.GrowTo(kStagingFrameBytes) ||
        !placeholderFrame_.GrowTo(kStagingFrameBytes) || !readFrame_.GrowTo(kStagingFrameBytes)) {
        return false;
    }
    // Whatever a refused file left in the buffer is drawn over; a failed drawing leaves the
    // opaque black fallback, which is shown all the same.
    if (!ReadPlaceholderFile(PlaceholderFilePath(camera_), placeholderFrame_.Bytes()))
        RenderPlaceholder(placeholderFrame_.Bytes(), kStagingStride, {kFrameWidth, kFrameHeight});
    std::memcpy(stagingFrame_.Data(), placeholderFrame_.Data(), kStagingFrameBytes);
    shown_.PlaceholderInStaging();
    placeholderTimer_.StreamStarted();
    // An allocator that cannot be initialized now fails the requests that need it, each of
    // which tries again.
    allocation_.Reset();
    Target target;
    PrepareMode(streamDescriptor, &target);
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
    if (step != FrameStep::ReplacedWithSample && !FillFromShown(requestTime, target))
        return E_UNEXPECTED;
    return BuildSample(MFGetSystemTime(), target, sample);
}

// The current type's mode, with the allocator initialized for it.
HRESULT FrameDelivery::PrepareMode(IMFStreamDescriptor* streamDescriptor, Target* target) {
    ComPtr<IMFMediaTypeHandler> handler;
    HRESULT hr = streamDescriptor->GetMediaTypeHandler(handler.Put());
    if (FAILED(hr))
        return hr;
    ComPtr<IMFMediaType> type;
    if (FAILED(handler->GetCurrentMediaType(type.Put())) || !type) {
        if (FAILED(handler->GetMediaTypeByIndex(0, type.Put())) || !type)
            return MF_E_INVALIDMEDIATYPE;
    }
    if (hr = FindVideoMode(type.Get(), &target->mode); FAILED(hr))
        return hr;
    target->layout = LayoutOf(*target->mode);
    return allocation_.Prepare(type.Get(), *target->mode);
}

// The mode's sample, its buffer locked, and the memory of its kept picture and spare had, so
// that the first new frame allocates nothing.
HRESULT FrameDelivery::PrepareTarget(IMFStreamDescriptor* streamDescriptor, Target* target) {
    if (HRESULT hr = PrepareMode(streamDescriptor, target); FAILED(hr))
        return hr;
    if (HRESULT hr = allocation_.Allocate(target->layout, &target->sample, &target->buffer);
        FAILED(hr)) {
        return hr;
    }
    if (HRESULT hr = target->picture.Lock(target->buffer.Get(), target->layout); FAILED(hr))
        return hr;
    if (!target->KeepsConvertedPicture())
        return S_OK;
    const std::size_t keptBytes =
        target->IsFullSizeNv12() ? target->picture.Bytes().size() : target->layout.packedLength;
    if (!keptPicture_.GrowTo(keptBytes) || !spareKeptPicture_.GrowTo(keptBytes)) {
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
    if (shown_.IsPlaceholder())
        return FrameStep::Kept;
    return CopyPlaceholderIn(target);
}

FrameDelivery::FrameStep FrameDelivery::TakeNewFrame(std::uint64_t requestTime, Target& target) {
    ChannelRead channelRead(channel_);
    const ChannelView& view = channelRead.View();
    if (!view.IsValid())
        return FrameStep::Kept;
    view.WriteHeartbeat(HeartbeatMicroseconds());

    // Asked on every request, not only when a new frame waits: a section cut while its
    // producer is silent is let go at once, so a channel made anew is found.
    if (!channelRead.SectionWhole())
        return FrameStep::Kept;
    const std::uint64_t sequence = view.LatestSequence();
    if (sequence == 0 || sequence == lastSequence_)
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
    if (intoSample && target.KeepsConvertedPicture()) {
        keptPicture_.Swap(spareKeptPicture_);
        std::swap(keptPitch_, spareKeptPitch_);
        shown_.NewFrameInKeptOnly(*target.mode);
    } else {
        stagingFrame_.Swap(readFrame_);
        shown_.NewFrameInStaging();
    }
    // The value read above, not one met during the read's attempts.
    lastSequence_ = sequence;
    placeholderTimer_.NoteFrame(requestTime);
    return intoSample ? FrameStep::ReplacedWithSample : FrameStep::Replaced;
}

// Into the sample and the spare kept picture, or for full-size RGB32 into the sample and the
// read frame; nothing the picture shown depends on is written.
bool FrameDelivery::ReadIntoSample(std::span<const std::uint8_t> frame, Target& target) {
    if (target.KeepsConvertedPicture())
        return MakeKeptPicture(frame, target, spareKeptPicture_, spareKeptPitch_, {});
    // Rows at another pitch are copied from the staging frame afterwards.
    return target.picture.IsPacked() &&
           CopyPicture(frame, readFrame_.Bytes(), target.picture.Bytes());
}

FrameDelivery::FrameStep FrameDelivery::CopyPlaceholderIn(Target& target) {
    const bool locked = target.picture.IsLocked();
    if (locked && target.KeepsConvertedPicture() &&
        MakeKeptPicture(placeholderFrame_.Bytes(), target, keptPicture_, keptPitch_,
                        stagingFrame_.Bytes())) {
        shown_.PlaceholderInStaging(target.mode);
        return FrameStep::ReplacedWithSample;
    }
    shown_.PlaceholderInStaging();
    if (locked && !target.KeepsConvertedPicture() && target.picture.IsPacked()) {
        CopyPicture(placeholderFrame_.Bytes(), stagingFrame_.Bytes(), target.picture.Bytes());
        return FrameStep::ReplacedWithSample;
    }
    CopyPicture(placeholderFrame_.Bytes(), stagingFrame_.Bytes());
    return FrameStep::Replaced;
}

bool FrameDelivery::FillFromShown(std::uint64_t requestTime, Target& target) {
    std::uint8_t* picture = target.picture.Bytes().data();
    const std::uint32_t pitch = target.picture.Pitch();
    const SampleLayout& layout = target.layout;
    if (target.KeepsConvertedPicture() && shown_.KeptHolds(*target.mode)) {
        CopyRows(keptPicture_.Data(), keptPitch_, picture, pitch, layout.rowBytes, layout.rows);
        return true;
    }
    BringStagingUpToDate(requestTime);
    if (!target.KeepsConvertedPicture()) {
        CopyRows(stagingFrame_.Data(), kStagingStride, picture, pitch, layout.rowBytes,
                 layout.rows);
        return true;
    }
    shown_.KeptOverwritten();
    if (!MakeKeptPicture(stagingFrame_.Bytes(), target, keptPicture_, keptPitch_, {}))
        return false;
    shown_.KeptMadeFromStaging(*target.mode);
    return true;
}

// For a type whose kept picture does not hold the picture shown. The frame shown was not
// copied when it came; it is read again, or a newer one where the producer has gone on. A
// channel that no longer gives a whole frame leaves no picture to show but the placeholder.
void FrameDelivery::BringStagingUpToDate(std::uint64_t requestTime) {
    if (shown_.StagingHoldsIt() || ReadStagingAgain(requestTime))
        return;
    CopyPicture(placeholderFrame_.Bytes(), stagingFrame_.Bytes());
    shown_.PlaceholderInStaging();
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
    if (sequence == lastSequence_) {
        shown_.SameFrameReadAgain();
        return true;
    }
    // The producer has gone on since: the newer frame is taken as any new frame is.
    lastSequence_ = sequence;
    placeholderTimer_.NoteFrame(requestTime);
    shown_.NewFrameInStaging();
    return true;
}

// The sample's picture and its copy in `kept` in one pass over `source`, which is also
// copied to `sourceCopy` when that is not empty; nothing is written when it returns false.
bool FrameDelivery::MakeKeptPicture(std::span<const std::uint8_t> source, Target& target,
                                    ByteBuffer& kept, std::uint32_t& keptPitch,
                                    std::span<std::uint8_t> sourceCopy) {
    const VideoMode& mode = *target.mode;
    const SampleLayout& layout = target.layout;
    if (target.IsFullSizeNv12()) {
        keptPitch = target.picture.Pitch();
        return ConvertBgraToNv12Pass(source, kStagingStride, kFrameWidth, kFrameHeight,
                                     {target.picture.Bytes(), keptPitch, kept.Bytes(), sourceCopy});
    }
    keptPitch = layout.rowBytes;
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

HRESULT FrameDelivery::BuildSample(LONGLONG sampleTime, Target& target, ComPtr<IMFSample>* sample) {
    target.picture.Unlock();
    target.buffer->SetCurrentLength(target.layout.packedLength);  // not looked at
    IMFSample* made = target.sample.Get();
    // A sample back from its consumer still carries the token of the request it answered.
    made->DeleteItem(MFSampleExtension_Token);
    made->SetSampleTime(sampleTime);
    made->SetSampleDuration(SampleDurationOf(*target.mode));
    *sample = std::move(target.sample);
    return S_OK;
}

}  // namespace velmora::kest::camera
