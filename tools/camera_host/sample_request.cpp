/*
 * Asks a stream for a sample, waits for the MEMediaSample event, takes the sample out of the
 * event's value and checks that it carries the request's token. SampleBytes gives a sample's data
 * as one contiguous locked range and unlocks it in its destructor.
 */
#include "tools/camera_host/sample_request.h"

#include "tools/camera_host/event_wait.h"

namespace velmora::kest::camera::host {
namespace {

// COM promises a fixed pointer per object only for IUnknown, so both sides are asked for it: two
// interface pointers of one object may differ. A null on either side is no match.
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

}  // namespace

bool RequestOneSample(IMFMediaStream* stream, IUnknown* token, EventTally& tally,
                      ComPtr<IMFSample>& sample, HostFailure& failure) {
    HRESULT hr = stream->RequestSample(token);
    if (FAILED(hr)) {
        failure = CallFailed("IMFMediaStream::RequestSample", hr);
        return false;
    }
    ComPtr<IMFMediaEvent> event;
    // Each step needs what the one before produced; && stops at the first that fails, which has
    // already filled in failure.
    return WaitForEvent(stream, "IMFMediaStream", MEMediaSample, tally, event, failure) &&
           EventObject(event.Get(), IID_IMFSample, sample, failure) &&
           CheckToken(sample.Get(), token, failure);
}

SampleBytes::~SampleBytes() {
    // A non-null data_ marks a lock that is held, so an object whose Lock failed or was never
    // called unlocks nothing.
    if (data_ != nullptr)
        buffer_->Unlock();
}

bool SampleBytes::Lock(IMFSample* sample, HostFailure& failure) {
    HRESULT hr = sample->ConvertToContiguousBuffer(buffer_.Put());
    if (FAILED(hr)) {
        failure = CallFailed("IMFSample::ConvertToContiguousBuffer", hr);
        return false;
    }
    hr = buffer_->Lock(&data_, nullptr, &length_);
    if (FAILED(hr)) {
        data_ = nullptr;
        failure = CallFailed("IMFMediaBuffer::Lock", hr);
        return false;
    }
    return true;
}

}  // namespace velmora::kest::camera::host
