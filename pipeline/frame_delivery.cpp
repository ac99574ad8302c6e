#include "pipeline/frame_delivery.h"

#include <cstring>

#include "channel/channel_view.h"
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
    stagingIsPlaceholder_ = true;
    modePictureMode_ = nullptr;
    outputIsCurrent_ = false;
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
    if (step != FrameStep::ReplacedWithSample && !FillFromStaging(target))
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
    if (target->IsFullSizeNv12() && !outputBuffer_.GrowTo(target->picture.Bytes().size())) {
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

FrameDelivery::FrameStep FrameDelivery::TakeNewFrame(std::uint64_t requestTime, Target& target) {
    if (!channel_.Open())
        return FrameStep::Kept;
    ChannelView view = ChannelView::Validate(channel_.MappedBytes());
    if (!view.IsValid())
        return FrameStep::Kept;
    view.WriteHeartbeat(HeartbeatMicroseconds());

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
    if (!read)
        return FrameStep::Kept;
    stagingFrame_.Swap(readFrame_);
    stagingIsPlaceholder_ = false;
    modePictureMode_ = intoSample && target.KeepsModePicture() ? target.mode : nullptr;
    outputIsCurrent_ = intoSample && target.IsFullSizeNv12();
    // The value read above, not one met during the read's attempts.
    lastSequence_ = sequence;
    placeholderTimer_.NoteFrame(requestTime);
    return intoSample ? FrameStep::ReplacedWithSample : FrameStep::Replaced;
}

bool FrameDelivery::ReadIntoSample(std::span<const std::uint8_t> frame, Target& target) {
    if (target.KeepsModePicture()) {
        // Overwritten from here on, whether or not the read proves consistent.
        modePictureMode_ = nullptr;
        return MakeModePicture(frame, target, readFrame_.Bytes());
    }
    if (!target.IsNv12()) {
        // Rows at another pitch are copied from the staging frame afterwards.
        return target.picture.IsPacked() &&
               CopyPicture(frame, readFrame_.Bytes(), target.picture.Bytes());
    }
    // Overwritten from here on, whether or not the read proves consistent.
    outputIsCurrent_ = false;
    return ConvertInto(frame, target, readFrame_.Bytes());
}

FrameDelivery::FrameStep FrameDelivery::CopyPlaceholderIn(Target& target) {
    stagingIsPlaceholder_ = true;
    outputIsCurrent_ = false;
    modePictureMode_ = nullptr;
    const bool locked = target.picture.IsLocked();
    if (locked && target.KeepsModePicture() &&
        MakeModePicture(placeholderFrame_.Bytes(), target, stagingFrame_.Bytes())) {
        modePictureMode_ = target.mode;
        return FrameStep::ReplacedWithSample;
    }
    if (locked && target.IsFullSizeNv12() &&
        ConvertInto(placeholderFrame_.Bytes(), target, stagingFrame_.Bytes())) {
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

bool FrameDelivery::FillFromStaging(Target& target) {
    if (target.KeepsModePicture())
        return FillFromModePicture(target);
    std::uint8_t* picture = target.picture.Bytes().data();
    const std::uint32_t pitch = target.picture.Pitch();
    const SampleLayout& layout = target.layout;
    if (!target.IsNv12()) {
        CopyRows(stagingFrame_.Data(), kStagingStride, picture, pitch, layout.rowBytes,
                 layout.rows);
        return true;
    }
    if (outputIsCurrent_) {
        CopyRows(outputBuffer_.Data(), outputPitch_, picture, pitch, layout.rowBytes, layout.rows);
        return true;
    }
    if (!ConvertInto(stagingFrame_.Bytes(), target, {}))
        return false;
    outputIsCurrent_ = true;
    return true;
}

bool FrameDelivery::FillFromModePicture(Target& target) {
    if (modePictureMode_ == target.mode) {
        CopyRows(modePicture_.Data(), target.layout.rowBytes, target.picture.Bytes().data(),
                 target.picture.Pitch(), target.layout.rowBytes, target.layout.rows);
        return true;
    }
    modePictureMode_ = nullptr;
    if (!MakeModePicture(stagingFrame_.Bytes(), target, {}))
        return false;
    modePictureMode_ = target.mode;
    return true;
}

// The sample's picture and its kept copy in one pass over `source`, which is also copied to
// `sourceCopy` when that is not empty; nothing is written when it returns false.
bool FrameDelivery::MakeModePicture(std::span<const std::uint8_t> source, Target& target,
                                    std::span<std::uint8_t> sourceCopy) {
    const VideoMode& mode = *target.mode;
    const SampleLayout& layout = target.layout;
    if (!modePicture_.GrowTo(layout.packedLength))
        return false;
    const std::span<std::uint8_t> kept = modePicture_.Bytes().first(layout.packedLength);
    if (mode.width == kFrameWidth) {
        return ConvertBgraToYuy2Pass(
            source, kStagingStride, kFrameWidth, kFrameHeight,
            {target.picture.Bytes(), target.picture.Pitch(), kept, layout.rowBytes, sourceCopy});
    }
    const PictureFormat format = mode.format == SampleFormat::Nv12   ? PictureFormat::Nv12
                                 : mode.format == SampleFormat::Yuy2 ? PictureFormat::Yuy2
                                                                     : PictureFormat::Bgra;
    return shrinker_.ShrinkAndConvert(source, kStagingStride, {kFrameWidth, kFrameHeight},
                                      {{mode.width, mode.height},
                                       format,
                                       target.picture.Bytes(),
                                       target.picture.Pitch(),
                                       kept,
                                       layout.rowBytes,
                                       sourceCopy});
}

bool FrameDelivery::ConvertInto(std::span<const std::uint8_t> source, Target& target,
                                std::span<std::uint8_t> sourceCopy) {
    outputPitch_ = target.picture.Pitch();
    return ConvertBgraToNv12Pass(
        source, kStagingStride, kFrameWidth, kFrameHeight,
        {target.picture.Bytes(), outputPitch_, outputBuffer_.Bytes(), sourceCopy});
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
