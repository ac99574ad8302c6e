// What a sample request does: bring the staging frame up to date, turn it into the current
// media type's picture, and queue it as one MEMediaSample.
#include <cstring>

#include "channel/channel_view.h"
#include "picture/nv12_conversion.h"
#include "pipeline/kest_camera_stream.h"
#include "pipeline/stream_clocks.h"
#include "pipeline/video_format.h"

namespace velmora::kest::camera {

HRESULT KestCameraStream::RequestSample(IUnknown* pToken) {
    std::lock_guard lock(mutex);
    if (isShutDown)
        return MF_E_SHUTDOWN;
    if (!isActive)
        return MF_E_INVALIDREQUEST;

    UpdateStagingFrame(RequestTimeNanoseconds());

    ComPtr<IMFSample> sample;
    HRESULT hr = BuildSample(MFGetSystemTime(), &sample);
    if (FAILED(hr))
        return hr;
    if (pToken) {
        hr = sample->SetUnknown(MFSampleExtension_Token, pToken);
        if (FAILED(hr))
            return hr;
    }
    return eventQueue->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, sample.Get());
}

void KestCameraStream::UpdateStagingFrame(std::uint64_t requestTime) {
    if (TakeNewFrame(requestTime))
        return;
    if (placeholderTimer.PlaceholderDue(requestTime)) {
        std::memcpy(stagingFrame.Data(), placeholderFrame.Data(), kStagingFrameBytes);
    }
}

bool KestCameraStream::TakeNewFrame(std::uint64_t requestTime) {
    if (!channel.Open())
        return false;
    ChannelView view = ChannelView::Validate(channel.MappedBytes());
    if (!view.IsValid())
        return false;
    view.WriteHeartbeat(HeartbeatMicroseconds());

    const std::uint64_t sequence = view.LatestSequence();
    if (sequence == 0 || sequence == lastSequence)
        return false;
    std::uint64_t stamp = 0;
    if (!view.ReadLatestFrame(readFrame.Bytes(), kStagingStride, stamp))
        return false;
    stagingFrame.Swap(readFrame);
    // The value read above, not one met during the read's attempts.
    lastSequence = sequence;
    placeholderTimer.NoteFrame(requestTime);
    return true;
}

HRESULT KestCameraStream::BuildSample(LONGLONG sampleTime, ComPtr<IMFSample>* sample) {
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

    const bool nv12 = IsEqualGUID(subtype, MFVideoFormat_NV12);
    const DWORD length = nv12 ? kNv12SampleBytes : kStagingFrameBytes;
    if (!outputBuffer.GrowTo(length))
        return E_OUTOFMEMORY;
    if (nv12) {
        if (!ConvertBgraToNv12(stagingFrame.Bytes(), kStagingStride, kFrameWidth, kFrameHeight,
                               outputBuffer.Bytes(), kNv12Stride)) {
            return E_UNEXPECTED;
        }
    } else {
        std::memcpy(outputBuffer.Data(), stagingFrame.Data(), kStagingFrameBytes);
    }

    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = MFCreateMemoryBuffer(length, buffer.Put());
    if (FAILED(hr))
        return hr;
    BYTE* memory = nullptr;
    hr = buffer->Lock(&memory, nullptr, nullptr);
    if (FAILED(hr))
        return hr;
    std::memcpy(memory, outputBuffer.Data(), length);
    buffer->Unlock();
    buffer->SetCurrentLength(length);

    ComPtr<IMFSample> made;
    hr = MFCreateSample(made.Put());
    if (FAILED(hr))
        return hr;
    hr = made->AddBuffer(buffer.Get());
    if (FAILED(hr))
        return hr;
    made->SetSampleTime(sampleTime);
    made->SetSampleDuration(kSampleDuration);
    *sample = std::move(made);
    return S_OK;
}

}  // namespace velmora::kest::camera
