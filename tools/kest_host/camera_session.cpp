/*
 * Takes a Media Foundation camera from class object to running stream and back down, stopping at
 * the first call that fails and describing it in the HostFailure. Start stores each object in a
 * member as soon as it has it, so the destructor can shut down whatever a partial start left
 * behind. Finish is the orderly way out and needs a Start that succeeded, because it uses the
 * source and the stream unchecked. Both wait for the expected events in a set order, passing the
 * shared tally to each wait.
 */
#include "tools/kest_host/camera_session.h"

#include "tools/kest_host/event_wait.h"

namespace velmora::kest::camera::host {
namespace {

// Any format other than Nv12 counts as RGB32, here and in FormatName.
const GUID& SubtypeOf(PictureFormat format) {
    return format == PictureFormat::Nv12 ? MFVideoFormat_NV12 : MFVideoFormat_RGB32;
}

const char* FormatName(PictureFormat format) {
    return format == PictureFormat::Nv12 ? "NV12" : "RGB32";
}

}  // namespace

// After a completed Finish the members are empty and nothing is called. After a failed one,
// sourceShutDown_ keeps the source from being shut down twice.
CameraSession::~CameraSession() {
    if (source_ && !sourceShutDown_)
        source_->Shutdown();
    if (activator_)
        activator_->ShutdownObject();
    ReleaseAll();
}

// References go in the reverse of the order in which Start gained them, the stream before its
// source and the factory last.
void CameraSession::ReleaseAll() {
    stream_ = nullptr;
    descriptor_ = nullptr;
    source_ = nullptr;
    activator_ = nullptr;
    factory_ = nullptr;
}

bool CameraSession::Start(const CameraExports& exports, REFCLSID clsid, PictureFormat format,
                          HostFailure& failure) {
    HRESULT hr = exports.getClassObject(clsid, IID_IClassFactory, factory_.PutVoid());
    if (FAILED(hr)) {
        failure = CallFailed("DllGetClassObject", hr);
        return false;
    }
    hr = factory_->CreateInstance(nullptr, IID_IMFActivate, activator_.PutVoid());
    if (FAILED(hr)) {
        failure = CallFailed("IClassFactory::CreateInstance", hr);
        return false;
    }
    hr = activator_->ActivateObject(IID_IMFMediaSource, source_.PutVoid());
    if (FAILED(hr)) {
        failure = CallFailed("IMFActivate::ActivateObject", hr);
        return false;
    }
    hr = source_->CreatePresentationDescriptor(descriptor_.Put());
    if (FAILED(hr)) {
        failure = CallFailed("IMFMediaSource::CreatePresentationDescriptor", hr);
        return false;
    }
    // Has to come before Start, which receives the descriptor whose stream and media type are
    // chosen here.
    if (!ChooseFormat(format, failure))
        return false;

    PROPVARIANT startPosition;
    // An initialised PROPVARIANT is VT_EMPTY, which asks Media Foundation to start from the
    // current position.
    PropVariantInit(&startPosition);
    hr = source_->Start(descriptor_.Get(), &GUID_NULL, &startPosition);
    if (FAILED(hr)) {
        failure = CallFailed("IMFMediaSource::Start", hr);
        return false;
    }
    ComPtr<IMFMediaEvent> event;
    // The stream object arrives inside the MENewStream event, so this wait must come first:
    // without it there is no stream to wait on below.
    if (!WaitForEvent(source_.Get(), "IMFMediaSource", MENewStream, tally_, event, failure) ||
        !EventObject(event.Get(), IID_IMFMediaStream, stream_, failure))
        return false;
    if (!WaitForEvent(source_.Get(), "IMFMediaSource", MESourceStarted, tally_, event, failure))
        return false;
    // The source and the stream have separate event queues, so each start event is awaited on the
    // object that sends it.
    return WaitForEvent(stream_.Get(), "IMFMediaStream", MEStreamStarted, tally_, event, failure);
}

// Looks only at stream 0 and takes the first media type whose subtype matches, in the order the
// camera lists them. Frame size and rate play no part in the choice.
bool CameraSession::ChooseFormat(PictureFormat format, HostFailure& failure) {
    BOOL selected = FALSE;
    ComPtr<IMFStreamDescriptor> streamDescriptor;
    HRESULT hr = descriptor_->GetStreamDescriptorByIndex(0, &selected, streamDescriptor.Put());
    if (FAILED(hr)) {
        failure = CallFailed("IMFPresentationDescriptor::GetStreamDescriptorByIndex", hr);
        return false;
    }
    hr = descriptor_->SelectStream(0);
    if (FAILED(hr)) {
        failure = CallFailed("IMFPresentationDescriptor::SelectStream", hr);
        return false;
    }
    ComPtr<IMFMediaTypeHandler> handler;
    hr = streamDescriptor->GetMediaTypeHandler(handler.Put());
    if (FAILED(hr)) {
        failure = CallFailed("IMFStreamDescriptor::GetMediaTypeHandler", hr);
        return false;
    }
    DWORD count = 0;
    hr = handler->GetMediaTypeCount(&count);
    if (FAILED(hr)) {
        failure = CallFailed("IMFMediaTypeHandler::GetMediaTypeCount", hr);
        return false;
    }
    for (DWORD index = 0; index < count; ++index) {
        ComPtr<IMFMediaType> type;
        hr = handler->GetMediaTypeByIndex(index, type.Put());
        if (FAILED(hr)) {
            failure = CallFailed("IMFMediaTypeHandler::GetMediaTypeByIndex", hr);
            return false;
        }
        GUID subtype{};
        // A type whose subtype cannot be read is passed over like one that does not match, while a
        // failure to fetch the type itself ends the search.
        if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) ||
            !IsEqualGUID(subtype, SubtypeOf(format)))
            continue;
        hr = handler->SetCurrentMediaType(type.Get());
        if (FAILED(hr)) {
            failure = CallFailed("IMFMediaTypeHandler::SetCurrentMediaType", hr);
            return false;
        }
        return true;
    }
    // Reached when no listed type matches, including when the list is empty.
    failure = {kExitCallFailed,
               std::string("the camera offers no ") + FormatName(format) + " media type"};
    return false;
}

// If this returns false part-way, the references still held are left for the destructor to shut
// down and release.
bool CameraSession::Finish(HostFailure& failure) {
    HRESULT hr = source_->Stop();
    if (FAILED(hr)) {
        failure = CallFailed("IMFMediaSource::Stop", hr);
        return false;
    }
    ComPtr<IMFMediaEvent> event;
    if (!WaitForEvent(source_.Get(), "IMFMediaSource", MESourceStopped, tally_, event, failure) ||
        !WaitForEvent(stream_.Get(), "IMFMediaStream", MEStreamStopped, tally_, event, failure))
        return false;
    // Drops the last event before shutdown, so that this function does not keep it alive past its
    // stream.
    event = nullptr;

    // Set before the call, so that even a failed Shutdown is not repeated by the destructor.
    sourceShutDown_ = true;
    hr = source_->Shutdown();
    if (FAILED(hr)) {
        failure = CallFailed("IMFMediaSource::Shutdown", hr);
        return false;
    }
    // The reference moves to a local, so that the destructor does not find an activator to shut
    // down again if this call fails.
    ComPtr<IMFActivate> activator = std::move(activator_);
    hr = activator->ShutdownObject();
    if (FAILED(hr)) {
        failure = CallFailed("IMFActivate::ShutdownObject", hr);
        return false;
    }
    // The local is not covered by ReleaseAll, so it is cleared by hand to leave nothing held on
    // return.
    activator = nullptr;
    ReleaseAll();
    return true;
}

}  // namespace velmora::kest::camera::host
