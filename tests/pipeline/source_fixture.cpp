/*
 * Makes a source through its own factory and takes the stream out of an event's value, where
 * anything but a stream object ends in a null pointer.
 */
#include "tests/pipeline/source_fixture.h"

namespace velmora::kest::camera::testing {

ComPtr<KestCameraSource> MakeSource(IMFAttributes* activator, HRESULT* hr) {
    ComPtr<KestCameraSource> source;
    *hr = KestCameraSource::Create(activator, 1, &source);
    return source;
}

ComPtr<IMFMediaStream> StreamOfEvent(IMFMediaEvent* event) {
    PROPVARIANT value;
    PropVariantInit(&value);
    ComPtr<IMFMediaStream> stream;
    if (SUCCEEDED(event->GetValue(&value)) && value.vt == VT_UNKNOWN && value.punkVal) {
        value.punkVal->QueryInterface(IID_IMFMediaStream, stream.PutVoid());
    }
    // Drops the value's own reference; the stream stays alive through the one QueryInterface
    // added.
    PropVariantClear(&value);
    return stream;
}

}  // namespace velmora::kest::camera::testing
