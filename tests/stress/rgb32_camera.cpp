/*
 * Drives the camera source through its COM and Media Foundation interfaces inside the test process
 * and judges the samples it delivers. Start must succeed before NextSample, since it leaves the
 * stream, the reference placeholder and, off Windows, a manual clock that NextSample relies on.
 * Each NextSample moves that clock on, requests one sample, waits for the stream's next event and
 * classifies the locked buffer. Close undoes Start and also copes with one that stopped partway.
 */
#include "tests/stress/rgb32_camera.h"

#include <gtest/gtest.h>

#include "channel/frame_channel_layout.h"
#include "picture/placeholder_picture.h"
#include "server/camera_source_clsid.h"
#include "server/library_exports.h"
#include "tests/support/hresult.h"
#include "tests/support/waiting_probe.h"
#ifndef _WIN32
#include "platform/portable/testing.h"
#endif

namespace velmora::kest::camera::testing {
namespace {

// Gives null when the event carries no stream. QueryInterface takes a reference of its own, so the
// result outlives the clearing of the variant.
ComPtr<IMFMediaStream> StreamOfEvent(IMFMediaEvent* event) {
    PROPVARIANT value;
    PropVariantInit(&value);
    ComPtr<IMFMediaStream> stream;
    if (SUCCEEDED(event->GetValue(&value)) && value.vt == VT_UNKNOWN && value.punkVal)
        value.punkVal->QueryInterface(IID_IMFMediaStream, stream.PutVoid());
    PropVariantClear(&value);
    return stream;
}

void SelectRgb32(IMFPresentationDescriptor* descriptor) {
    BOOL selected = FALSE;
    ComPtr<IMFStreamDescriptor> streamDescriptor;
    ASSERT_HR(descriptor->GetStreamDescriptorByIndex(0, &selected, streamDescriptor.Put()), S_OK);
    ComPtr<IMFMediaTypeHandler> handler;
    ASSERT_HR(streamDescriptor->GetMediaTypeHandler(handler.Put()), S_OK);
    ComPtr<IMFMediaType> rgb32;
    // The type is picked by position, without a look at its subtype, so this index must follow the
    // order in which the source lists its types.
    ASSERT_HR(handler->GetMediaTypeByIndex(1, rgb32.Put()), S_OK);
    ASSERT_HR(handler->SetCurrentMediaType(rgb32.Get()), S_OK);
}

}  // namespace

void Rgb32Camera::Start() {
#ifndef _WIN32
    // Samples faster than real time: each request is made a frame time after the last.
    portable::testing::UseManualClock(kClockStart);
#endif
    ASSERT_HR(DllGetClassObject(CameraSourceClsid, IID_IClassFactory, factory_.PutVoid()), S_OK);
    ASSERT_HR(factory_->CreateInstance(nullptr, IID_IMFActivate, activator_.PutVoid()), S_OK);
    ASSERT_HR(activator_->ActivateObject(IID_IMFMediaSource, source_.PutVoid()), S_OK);
    // The pipeline's allocator, as the Frame Server gives it.
    ComPtr<IMFSampleAllocatorControl> control;
    ASSERT_HR(source_->QueryInterface(IID_IMFSampleAllocatorControl, control.PutVoid()), S_OK);
    ASSERT_HR(MFCreateVideoSampleAllocatorEx(IID_IMFVideoSampleAllocatorEx, allocator_.PutVoid()),
              S_OK);
    ASSERT_HR(control->SetDefaultAllocator(0, allocator_.Get()), S_OK);
    ComPtr<IMFPresentationDescriptor> descriptor;
    ASSERT_HR(source_->CreatePresentationDescriptor(descriptor.Put()), S_OK);
    // A fatal assertion in the helper returns only from the helper; this wrapper makes Start stop
    // too.
    ASSERT_NO_FATAL_FAILURE(SelectRgb32(descriptor.Get()));
    PROPVARIANT position;
    // An empty variant asks Media Foundation to start from the current position.
    PropVariantInit(&position);
    ASSERT_HR(source_->Start(descriptor.Get(), &GUID_NULL, &position), S_OK);
    ComPtr<IMFMediaEvent> announcement;
    ASSERT_HR(source_->GetEvent(MF_EVENT_FLAG_NO_WAIT, announcement.Put()), S_OK);
    stream_ = StreamOfEvent(announcement.Get());
    ASSERT_TRUE(stream_);
    ComPtr<IMFMediaEvent> started;
    // Takes the stream's first event off the queue; left there, it would be what the first
    // NextSample reads in place of a sample.
    ASSERT_HR(stream_->GetEvent(MF_EVENT_FLAG_NO_WAIT, started.Put()), S_OK);

    placeholder_.resize(kFrameBytes);
    RenderPlaceholder(placeholder_, kFrameStride, {kFrameWidth, kFrameHeight});
}

SampleKind Rgb32Camera::NextSample(std::uint64_t& frame) {
    frame = 0;
#ifndef _WIN32
    portable::testing::AdvanceClock(kFrameTime);
#endif
    if (FAILED(stream_->RequestSample(nullptr)))
        return SampleKind::Torn;
    // Under Wine, where the clock runs on its own, the sample comes at the next frame time.
    ComPtr<IMFMediaEvent> event;
    HRESULT got = E_FAIL;
    // If the wait runs out, `got` still holds MF_E_NO_EVENTS_AVAILABLE, a failure code, so a
    // missing answer becomes Torn below.
    kest::testing::WaitUntil([&] {
        got = stream_->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Put());
        return got != MF_E_NO_EVENTS_AVAILABLE;
    });
    if (FAILED(got))
        return SampleKind::Torn;
    PROPVARIANT value;
    PropVariantInit(&value);
    ComPtr<IMFSample> sample;
    if (SUCCEEDED(event->GetValue(&value)) && value.vt == VT_UNKNOWN && value.punkVal)
        value.punkVal->QueryInterface(IID_IMFSample, sample.PutVoid());
    PropVariantClear(&value);
    ComPtr<IMFMediaBuffer> buffer;
    if (!sample || FAILED(sample->GetBufferByIndex(0, buffer.Put())))
        return SampleKind::Torn;
    BYTE* data = nullptr;
    DWORD length = 0;
    if (FAILED(buffer->Lock(&data, nullptr, &length)))
        return SampleKind::Torn;
    // Classified before Unlock, because the span points straight into the buffer's memory.
    const SampleKind kind = ClassifySample({data, length}, placeholder_, frame);
    buffer->Unlock();
    return kind;
}

void Rgb32Camera::Close() {
    // Null when Start failed before activation.
    if (source_)
        source_->Shutdown();
    stream_ = nullptr;
    source_ = nullptr;
    allocator_ = nullptr;
    activator_ = nullptr;
    factory_ = nullptr;
#ifndef _WIN32
    portable::testing::UseSystemClock();
#endif
}

}  // namespace velmora::kest::camera::testing
