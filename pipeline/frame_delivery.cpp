// What a sample request does: bring the staging frame up to date, turn it into the current
// media type's picture, and queue it as one MEMediaSample. The sample's buffer is chosen
// before the frame step, so that a new frame goes from the channel into the sample in the
// same pass that copies it into the staging frame; a picture shown again is only copied.
#include <cstring>

#include "channel/channel_view.h"
#include "picture/nv12_conversion.h"
#include "picture/picture_copy.h"
#include "pipeline/kest_camera_stream.h"
#include "pipeline/stream_clocks.h"
#include "pipeline/video_format.h"

namespace velmora::kest::camera {

namespace {

Nv12PassTargets Nv12Targets(std::span<std::uint8_t> sample, std::span<std::uint8_t> kept,
                            std::span<std::uint8_t> sourceCopy) {
    return {sample, kNv12Stride, kept, sourceCopy};
}

}  // namespace

HRESULT KestCameraStream::RequestSample(IUnknown* pToken) {
    std::lock_guard lock(mutex);
    if (isShutDown)
        return MF_E_SHUTDOWN;
    if (!isActive)
        return MF_E_INVALIDREQUEST;
    const std::uint64_t requestTime = RequestTimeNanoseconds();

    // A sample that cannot be prepared fails the request only after the frame step, which
    // runs all the same.
    SampleTarget target;
    const HRESULT prepared = PrepareSample(&target);
    const Filled filled = UpdateStagingFrame(requestTime, SUCCEEDED(prepared) ? &target : nullptr);
    if (FAILED(prepared))
        return prepared;
    if (filled == Filled::No && !FillFromStaging(target))
        return E_UNEXPECTED;

    ComPtr<IMFSample> sample;
    HRESULT hr = BuildSample(MFGetSystemTime(), target, &sample);
    if (FAILED(hr))
        return hr;
    if (pToken) {
        hr = sample->SetUnknown(MFSampleExtension_Token, pToken);
        if (FAILED(hr))
            return hr;
    }
    return eventQueue->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, sample.Get());
}

HRESULT KestCameraStream::PrepareSample(SampleTarget* target) {
    GUID subtype{};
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
        hr = type->GetGUID(MF_MT_SUBTYPE, &subtype);
        if (FAILED(hr))
            return hr;
    }
    target->nv12 = IsEqualGUID(subtype, MFVideoFormat_NV12);
    target->length = target->nv12 ? kNv12SampleBytes : kStagingFrameBytes;
    if (target->nv12 && !outputBuffer.GrowTo(kNv12SampleBytes))
        return E_OUTOFMEMORY;
    if (!samplePool) {
        samplePool = ComPtr<SampleBufferPool>::Adopt(SampleBufferPool::Create());
        if (!samplePool)
            return E_OUTOFMEMORY;
    }
    target->buffer = samplePool->Take(target->length);
    return target->buffer ? S_OK : E_OUTOFMEMORY;
}

KestCameraStream::Filled KestCameraStream::UpdateStagingFrame(std::uint64_t requestTime,
                                                              const SampleTarget* target) {
    bool taken = false;
    const Filled filled = TakeNewFrame(requestTime, target, &taken);
    if (taken)
        return filled;
    if (!placeholderTimer.PlaceholderDue(requestTime))
        return Filled::No;
    // Copied over itself, the placeholder would change nothing.
    if (stagingIsPlaceholder)
        return Filled::No;
    return CopyPlaceholderIn(target);
}

KestCameraStream::Filled KestCameraStream::TakeNewFrame(std::uint64_t requestTime,
                                                        const SampleTarget* target, bool* taken) {
    if (!channel.Open())
        return Filled::No;
    ChannelView view = ChannelView::Validate(channel.MappedBytes());
    if (!view.IsValid())
        return Filled::No;
    view.WriteHeartbeat(HeartbeatMicroseconds());

    const std::uint64_t sequence = view.LatestSequence();
    if (sequence == 0 || sequence == lastSequence)
        return Filled::No;
    // Only the first copy fills the sample as well: a producer that keeps overtaking the
    // read costs plain copies after it.
    bool firstCopy = true;
    bool intoSample = false;
    std::uint64_t stamp = 0;
    const bool read = view.ReadLatestFrameWith(
        [&](std::span<const std::uint8_t> frame, int) {
            intoSample = firstCopy && target != nullptr && ReadIntoSample(frame, *target);
            firstCopy = false;
            if (!intoSample)
                CopyPicture(frame, readFrame.Bytes());
        },
        stamp);
    if (!read)
        return Filled::No;
    stagingFrame.Swap(readFrame);
    stagingIsPlaceholder = false;
    outputIsCurrent = intoSample && target->nv12;
    // The value read above, not one met during the read's attempts.
    lastSequence = sequence;
    placeholderTimer.NoteFrame(requestTime);
    *taken = true;
    return intoSample ? Filled::Yes : Filled::No;
}

bool KestCameraStream::ReadIntoSample(std::span<const std::uint8_t> frame,
                                      const SampleTarget& target) {
    if (!target.nv12)
        return CopyPicture(frame, readFrame.Bytes(), target.buffer->Bytes());
    // Overwritten from here on, whether or not the read proves consistent.
    outputIsCurrent = false;
    return ConvertBgraToNv12Pass(
        frame, kStagingStride, kFrameWidth, kFrameHeight,
        Nv12Targets(target.buffer->Bytes(), outputBuffer.Bytes(), readFrame.Bytes()));
}

KestCameraStream::Filled KestCameraStream::CopyPlaceholderIn(const SampleTarget* target) {
    stagingIsPlaceholder = true;
    outputIsCurrent = false;
    if (target && target->nv12 &&
        ConvertBgraToNv12Pass(
            placeholderFrame.Bytes(), kStagingStride, kFrameWidth, kFrameHeight,
            Nv12Targets(target->buffer->Bytes(), outputBuffer.Bytes(), stagingFrame.Bytes()))) {
        outputIsCurrent = true;
        return Filled::Yes;
    }
    if (target && !target->nv12) {
        CopyPicture(placeholderFrame.Bytes(), stagingFrame.Bytes(), target->buffer->Bytes());
        return Filled::Yes;
    }
    CopyPicture(placeholderFrame.Bytes(), stagingFrame.Bytes());
    return Filled::No;
}

bool KestCameraStream::FillFromStaging(const SampleTarget& target) {
    const std::span<std::uint8_t> bytes = target.buffer->Bytes();
    if (!target.nv12) {
        std::memcpy(bytes.data(), stagingFrame.Data(), kStagingFrameBytes);
        return true;
    }
    if (outputIsCurrent) {
        std::memcpy(bytes.data(), outputBuffer.Data(), kNv12SampleBytes);
        return true;
    }
    if (!ConvertBgraToNv12Pass(stagingFrame.Bytes(), kStagingStride, kFrameWidth, kFrameHeight,
                               Nv12Targets(bytes, outputBuffer.Bytes(), {}))) {
        return false;
    }
    outputIsCurrent = true;
    return true;
}

HRESULT KestCameraStream::BuildSample(LONGLONG sampleTime, const SampleTarget& target,
                                      ComPtr<IMFSample>* sample) {
    target.buffer->SetCurrentLength(target.length);
    ComPtr<IMFSample> made;
    HRESULT hr = MFCreateSample(made.Put());
    if (FAILED(hr))
        return hr;
    hr = made->AddBuffer(target.buffer.Get());
    if (FAILED(hr))
        return hr;
    made->SetSampleTime(sampleTime);
    made->SetSampleDuration(kSampleDuration);
    *sample = std::move(made);
    return S_OK;
}

}  // namespace velmora::kest::camera
