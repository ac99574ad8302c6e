/*
 * Builds a stream on a descriptor of its own and reads back what it queues, with no source object
 * involved. MakeStream fills a StreamParts, whose descriptor the format helpers use later to
 * change the current type under a live stream. The event helpers poll without blocking and take
 * events off the queue, so a test drains what it does not want before it asks for an answer. Where
 * an answer depends on time, the clock is moved on or waited for.
 */
#include "tests/pipeline/stream_fixture.h"

#include <cstring>

#include "channel/frame_channel_layout.h"
#include "pipeline/video_media_type.h"
#include "tests/support/waiting_probe.h"
#ifndef _WIN32
#include "platform/portable/testing.h"
#endif

namespace velmora::kest::camera::testing {

HRESULT MakeStream(StreamParts* parts, bool makeNv12Current) {
    parts->types.clear();
    // Borrowed pointers for the descriptor call; parts->types holds the references, and its growth
    // moves the smart pointers, not the types they point to.
    std::vector<IMFMediaType*> types;
    for (const VideoMode& mode : kVideoModes) {
        parts->types.push_back(CreateVideoMediaType(mode));
        if (!parts->types.back())
            return E_FAIL;
        types.push_back(parts->types.back().Get());
    }
    // Relies on kVideoModes starting with NV12 and then RGB32.
    parts->nv12 = parts->types[0];
    parts->rgb32 = parts->types[1];
    HRESULT hr = MFCreateStreamDescriptor(0, static_cast<DWORD>(types.size()), types.data(),
                                          parts->descriptor.Put());
    if (FAILED(hr))
        return hr;
    if (makeNv12Current) {
        hr = SelectFormat(*parts, MFVideoFormat_NV12);
        if (FAILED(hr))
            return hr;
    }
    hr = KestCameraStream::Create(nullptr, parts->descriptor.Get(), 1, 4, &parts->stream);
    if (FAILED(hr))
        return hr;
    IMFAttributes* store = parts->stream->AttributeInnerStore();
    // The first failing call skips the rest and its result is returned; parts->stream is already
    // set by then.
    hr = store->SetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, PINNAME_VIDEO_CAPTURE);
    if (SUCCEEDED(hr))
        hr = store->SetUINT32(MF_DEVICESTREAM_STREAM_ID, 0);
    if (SUCCEEDED(hr))
        hr = store->SetUINT32(MF_DEVICESTREAM_FRAMESERVER_SHARED, 1);
    if (SUCCEEDED(hr))
        hr = store->SetUINT32(MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES, 1);
    return hr;
}

HRESULT SelectFormat(const StreamParts& parts, REFGUID subtype) {
    ComPtr<IMFMediaTypeHandler> handler;
    HRESULT hr = parts.descriptor->GetMediaTypeHandler(handler.Put());
    if (FAILED(hr))
        return hr;
    // Any subtype other than NV12 selects RGB32, so YUY2 has to be chosen by index through
    // SelectMode.
    return handler->SetCurrentMediaType(
        IsEqualGUID(subtype, MFVideoFormat_NV12) ? parts.nv12.Get() : parts.rgb32.Get());
}

HRESULT SelectMode(const StreamParts& parts, std::size_t index) {
    ComPtr<IMFMediaTypeHandler> handler;
    HRESULT hr = parts.descriptor->GetMediaTypeHandler(handler.Put());
    if (FAILED(hr))
        return hr;
    return handler->SetCurrentMediaType(parts.types.at(index).Get());
}

void ShutDownAsTheSourceDoes(KestCameraStream* stream) {
    ComPtr<IMFMediaEventQueue> queue;
    {
        // MarkShutDown runs under the stream's mutex, while the queue it hands back is shut down
        // only after the lock is released.
        std::lock_guard lock(stream->Mutex());
        queue = stream->MarkShutDown();
    }
    if (queue)
        queue->Shutdown();
}

ComPtr<IMFMediaEvent> NextEvent(IMFMediaEventGenerator* generator) {
    ComPtr<IMFMediaEvent> event;
    // Every failure gives null, so an empty queue and one that is shut down look the same here.
    if (FAILED(generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put())))
        return nullptr;
    return event;
}

void LetAFrameTimePass() {
    // Read before the clock is moved, so that the step counts as elapsed time.
    const MFTIME start = MFGetSystemTime();
#ifndef _WIN32
    portable::testing::AdvanceClock(kFrameTimeNanoseconds);
#endif
    kest::testing::WaitUntil([&] {
        // MFTIME counts 100 ns units: 33,333,300 ns / 100 = 333,333 units.
        return MFGetSystemTime() - start >= static_cast<MFTIME>(kFrameTimeNanoseconds / 100);
    });
}

ComPtr<IMFMediaEvent> AnswerOf(IMFMediaEventGenerator* generator) {
    // An event already queued is returned without moving the clock, even if it is older than the
    // request.
    if (ComPtr<IMFMediaEvent> event = NextEvent(generator))
        return event;
#ifndef _WIN32
    // A frame time of the slowest mode, and the millisecond the platform's timers round it
    // up to: every waiting request is due by then.
    portable::testing::AdvanceClock(kFrameTimeNanoseconds + 1'000'000);
#endif
    ComPtr<IMFMediaEvent> event;
    kest::testing::WaitUntil([&] {
        event = NextEvent(generator);
        return static_cast<bool>(event);
    });
    return event;
}

std::vector<MediaEventType> DrainEventTypes(IMFMediaEventGenerator* generator) {
    std::vector<MediaEventType> types;
    while (ComPtr<IMFMediaEvent> event = NextEvent(generator)) {
        // Stays MEUnknown if GetType fails, so the event still counts in the list.
        MediaEventType type = MEUnknown;
        event->GetType(&type);
        types.push_back(type);
    }
    return types;
}

ComPtr<IMFSample> SampleOf(IMFMediaEvent* event) {
    PROPVARIANT value;
    PropVariantInit(&value);
    ComPtr<IMFSample> sample;
    if (SUCCEEDED(event->GetValue(&value)) && value.vt == VT_UNKNOWN && value.punkVal) {
        value.punkVal->QueryInterface(IID_IMFSample, sample.PutVoid());
    }
    PropVariantClear(&value);
    return sample;
}

std::vector<BYTE> SampleBytes(IMFSample* sample) {
    std::vector<BYTE> bytes;
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(sample->GetBufferByIndex(0, buffer.Put())))
        return bytes;
    BYTE* data = nullptr;
    DWORD length = 0;
    if (FAILED(buffer->Lock(&data, nullptr, &length)))
        return bytes;
    // The bytes are copied out before Unlock, after which the pointer may no longer be used.
    bytes.assign(data, data + length);
    buffer->Unlock();
    return bytes;
}

}  // namespace velmora::kest::camera::testing
