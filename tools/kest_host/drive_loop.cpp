#include "tools/kest_host/drive_loop.h"

#include <span>

#include "platform/com_ptr.h"
#include "tools/kest_host/event_wait.h"
#include "tools/kest_host/picture_conversion.h"
#include "tools/kest_host/request_pacer.h"

namespace velmora::kest::camera::host {
namespace {

// Holds a buffer's lock for as long as its bytes are read.
class BufferLock {
  public:
    explicit BufferLock(IMFMediaBuffer* buffer) : buffer_(buffer) {}
    BufferLock(const BufferLock&) = delete;
    BufferLock& operator=(const BufferLock&) = delete;
    ~BufferLock() {
        if (data_ != nullptr)
            buffer_->Unlock();
    }
    HRESULT Lock() { return buffer_->Lock(&data_, nullptr, &length_); }
    std::span<const std::uint8_t> Bytes() const { return {data_, length_}; }

  private:
    IMFMediaBuffer* buffer_;
    BYTE* data_ = nullptr;
    DWORD length_ = 0;
};

bool SameObject(IUnknown* a, IUnknown* b) {
    ComPtr<IUnknown> identityA, identityB;
    return a != nullptr && b != nullptr &&
           SUCCEEDED(a->QueryInterface(IID_IUnknown, identityA.PutVoid())) &&
           SUCCEEDED(b->QueryInterface(IID_IUnknown, identityB.PutVoid())) &&
           identityA == identityB;
}

bool CheckToken(IMFSample* sample, IUnknown* token, HostFailure& failure) {
    ComPtr<IUnknown> carried;
    HRESULT hr = sample->GetUnknown(MFSampleExtension_Token, IID_IUnknown, carried.PutVoid());
    if (FAILED(hr)) {
        failure = CallFailed("IMFSample::GetUnknown(MFSampleExtension_Token)", hr);
        return false;
    }
    if (!SameObject(carried.Get(), token)) {
        failure = {kExitCallFailed, "MEMediaSample carries another token than its request's"};
        return false;
    }
    return true;
}

bool ReceivePicture(const DriveContext& context, std::uint32_t index, IMFSample* sample,
                    bool channelMoved, HostFailure& failure) {
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = sample->ConvertToContiguousBuffer(buffer.Put());
    if (FAILED(hr)) {
        failure = CallFailed("IMFSample::ConvertToContiguousBuffer", hr);
        return false;
    }
    BufferLock lock(buffer.Get());
    hr = lock.Lock();
    if (FAILED(hr)) {
        failure = CallFailed("IMFMediaBuffer::Lock", hr);
        return false;
    }
    const std::size_t expected = context.format == PictureFormat::Nv12 ? kNv12Bytes : kRgb32Bytes;
    std::span<const std::uint8_t> picture = lock.Bytes();
    if (picture.size() != expected) {
        failure = {kExitCallFailed, "sample " + std::to_string(index) + " holds " +
                                        std::to_string(picture.size()) + " bytes, not " +
                                        std::to_string(expected)};
        return false;
    }

    FrameCounts& counts = *context.counts;
    ++counts.samples;
    switch (context.classifier->Classify(picture, channelMoved)) {
        case FrameKind::New:
            ++counts.newFrames;
            break;
        case FrameKind::Placeholder:
            ++counts.placeholderFrames;
            break;
        case FrameKind::Repeated:
            ++counts.repeatedFrames;
            break;
    }
    context.snapshots->Capture(index, picture);
    return context.video == nullptr || context.video->WriteFrame(picture, failure);
}

}  // namespace

bool DriveSamples(const DriveContext& context, HostFailure& failure) {
    // The Frame Server passes a token with each request; the sample must carry it back.
    ComPtr<IMFAttributes> token;
    HRESULT hr = MFCreateAttributes(token.Put(), 0);
    if (FAILED(hr)) {
        failure = CallFailed("MFCreateAttributes", hr);
        return false;
    }
    const bool watched = context.channel->IsWatching();
    std::uint64_t previousBefore = 0;
    const RequestPacer pacer(RequestPacer::Clock::now());

    for (std::uint32_t index = 0; index < context.sampleCount; ++index) {
        pacer.WaitFor(index);
        const std::uint64_t sequenceBefore = context.channel->LatestSequence();
        const auto started = RequestPacer::Clock::now();
        hr = context.stream->RequestSample(token.Get());
        if (FAILED(hr)) {
            failure = CallFailed("IMFMediaStream::RequestSample", hr);
            return false;
        }
        ComPtr<IMFMediaEvent> event;
        if (!WaitForEvent(context.stream, "IMFMediaStream", MEMediaSample, *context.events, event,
                          failure))
            return false;
        const auto finished = RequestPacer::Clock::now();
        const std::uint64_t sequenceAfter = context.channel->LatestSequence();
        context.requests->Record(
            static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(finished - started).count()),
            RequestPacer::IsLate(pacer.Deadline(index), started));

        // The camera read the sequence between the two looks of this request; when it is
        // still the value seen before the previous request, nothing new could be taken.
        // Without a watch only the first picture is known to be the placeholder.
        const bool channelMoved =
            watched ? (index == 0 ? sequenceAfter != 0 : sequenceAfter != previousBefore)
                    : index != 0;
        previousBefore = sequenceBefore;

        ComPtr<IMFSample> sample;
        if (!EventObject(event.Get(), IID_IMFSample, sample, failure) ||
            !CheckToken(sample.Get(), token.Get(), failure) ||
            !ReceivePicture(context, index, sample.Get(), channelMoved, failure))
            return false;
        context.progress->Update(*context.counts, context.requests->LateCount());
    }
    return true;
}

}  // namespace velmora::kest::camera::host
