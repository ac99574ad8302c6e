/*
 * Drives one camera through its life as a Media Foundation host would: from class factory to
 * activator to media source, then a media type, then streaming, and back down again. Start runs
 * these steps in order and Finish stops the stream, shuts the source down and drops the
 * references. Each step relies on the members the earlier ones filled. A step that fails describes
 * itself in the HostFailure and returns false, keeping what was acquired so far, which the
 * destructor cleans up. Start and stop count as done only when the source and the stream have both
 * sent their events.
 */
#include "tools/camera_host/camera_session.h"

#include <cstdio>

#include "tools/camera_host/event_wait.h"

namespace velmora::kest::camera::host {
namespace {

// Media Foundation packs two 32-bit values into one attribute, the first in the upper half: a
// frame size of 0x0000078000000438 unpacks to 1920 and 1080.
void UnpackPair(UINT64 packed, std::uint32_t& high, std::uint32_t& low) {
    high = static_cast<std::uint32_t>(packed >> 32);
    low = static_cast<std::uint32_t>(packed);
}

}  // namespace

std::string SubtypeName(REFGUID subtype) {
    if (IsEqualGUID(subtype, MFVideoFormat_NV12))
        return "NV12";
    if (IsEqualGUID(subtype, MFVideoFormat_RGB32))
        return "RGB32";
    if (IsEqualGUID(subtype, MFVideoFormat_YUY2))
        return "YUY2";
    // A GUID in braces takes 38 characters, 39 with the terminating null.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(subtype.Data1), subtype.Data2, subtype.Data3,
                  subtype.Data4[0], subtype.Data4[1], subtype.Data4[2], subtype.Data4[3],
                  subtype.Data4[4], subtype.Data4[5], subtype.Data4[6], subtype.Data4[7]);
    return text;
}

// Covers a session that never reached the shutdown in Finish: a media source has to be shut down
// explicitly, as releasing the last reference does not replace that. After a successful Finish the
// pointers are already null and this does nothing more.
CameraSession::~CameraSession() {
    if (source_ && !sourceShutDown_)
        source_->Shutdown();
    ReleaseAll();
}

// Lets go from the stream back to the factory, so that what was obtained last goes before the
// objects it came from. May run twice. The entries of offered_ are plain values and stay.
void CameraSession::ReleaseAll() {
    stream_ = nullptr;
    types_.clear();
    handler_ = nullptr;
    descriptor_ = nullptr;
    source_ = nullptr;
    allocator_ = nullptr;
    activator_ = nullptr;
    factory_ = nullptr;
}

bool CameraSession::Activate(const CameraExports& exports, REFCLSID clsid, HostFailure& failure) {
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
    // The allocator has to be in place before the source is started, since the stream takes its
    // samples from it.
    if (!ProvideAllocator(failure))
        return false;
    hr = source_->CreatePresentationDescriptor(descriptor_.Put());
    if (FAILED(hr)) {
        failure = CallFailed("IMFMediaSource::CreatePresentationDescriptor", hr);
        return false;
    }
    return ReadOfferedTypes(failure);
}

// As the Frame Server does: a source that asks for the pipeline's allocator gets one of the
// platform's, which the stream initializes itself.
bool CameraSession::ProvideAllocator(HostFailure& failure) {
    ComPtr<IMFSampleAllocatorControl> control;
    // A source without this interface manages its own samples, which is no failure; the same holds
    // below for any usage other than UsesProvidedAllocator.
    if (FAILED(source_->QueryInterface(IID_IMFSampleAllocatorControl, control.PutVoid())))
        return true;
    DWORD inputStream = 0;
    MFSampleAllocatorUsage usage = MFSampleAllocatorUsage_DoesNotAllocate;
    HRESULT hr = control->GetAllocatorUsage(0, &inputStream, &usage);
    if (FAILED(hr)) {
        failure = CallFailed("IMFSampleAllocatorControl::GetAllocatorUsage", hr);
        return false;
    }
    if (usage != MFSampleAllocatorUsage_UsesProvidedAllocator)
        return true;
    hr = MFCreateVideoSampleAllocatorEx(IID_IMFVideoSampleAllocatorEx, allocator_.PutVoid());
    if (FAILED(hr)) {
        failure = CallFailed("MFCreateVideoSampleAllocatorEx", hr);
        return false;
    }
    hr = control->SetDefaultAllocator(0, allocator_.Get());
    if (FAILED(hr)) {
        failure = CallFailed("IMFSampleAllocatorControl::SetDefaultAllocator", hr);
        return false;
    }
    return true;
}

bool CameraSession::ReadOfferedTypes(HostFailure& failure) {
    BOOL selected = FALSE;
    ComPtr<IMFStreamDescriptor> streamDescriptor;
    HRESULT hr = descriptor_->GetStreamDescriptorByIndex(0, &selected, streamDescriptor.Put());
    if (FAILED(hr)) {
        failure = CallFailed("IMFPresentationDescriptor::GetStreamDescriptorByIndex", hr);
        return false;
    }
    // The same descriptor is later passed to the source's Start, which brings up only the streams
    // selected in it.
    hr = descriptor_->SelectStream(0);
    if (FAILED(hr)) {
        failure = CallFailed("IMFPresentationDescriptor::SelectStream", hr);
        return false;
    }
    hr = streamDescriptor->GetMediaTypeHandler(handler_.Put());
    if (FAILED(hr)) {
        failure = CallFailed("IMFStreamDescriptor::GetMediaTypeHandler", hr);
        return false;
    }
    DWORD count = 0;
    hr = handler_->GetMediaTypeCount(&count);
    if (FAILED(hr)) {
        failure = CallFailed("IMFMediaTypeHandler::GetMediaTypeCount", hr);
        return false;
    }
    for (DWORD index = 0; index < count; ++index) {
        ComPtr<IMFMediaType> type;
        hr = handler_->GetMediaTypeByIndex(index, type.Put());
        if (FAILED(hr)) {
            failure = CallFailed("IMFMediaTypeHandler::GetMediaTypeByIndex", hr);
            return false;
        }
        OfferedType offered;
        UINT64 size = 0, rate = 0;
        UINT32 stride = 0;
        // A type lacking its subtype, frame size or frame rate is passed over without failing the
        // session. Positions may therefore differ from the handler's: if its type 1 is skipped,
        // its type 2 becomes entry 1 here.
        if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &offered.subtype)) ||
            FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &size)) ||
            FAILED(type->GetUINT64(MF_MT_FRAME_RATE, &rate)))
            continue;
        UnpackPair(size, offered.width, offered.height);
        UnpackPair(rate, offered.frameRateNumerator, offered.frameRateDenominator);
        // The stride is optional. It is stored unsigned but means a signed number, negative for
        // bottom-up pictures: 0xFFFFE200 becomes -7680.
        if (SUCCEEDED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride)))
            offered.defaultStride = static_cast<std::int32_t>(stride);
        // Both lists grow together, so one index names the same type in each; ChooseType depends
        // on that.
        types_.push_back(std::move(type));
        offered_.push_back(offered);
    }
    if (offered_.empty()) {
        failure = {kExitCallFailed, "the camera offers no video media type"};
        return false;
    }
    return true;
}

// Where several types share the subtype, the first in the camera's own order is taken.
bool CameraSession::ChooseSubtype(REFGUID subtype, HostFailure& failure) {
    for (std::size_t index = 0; index < offered_.size(); ++index)
        if (IsEqualGUID(offered_[index].subtype, subtype))
            return ChooseType(index, failure);
    failure = {kExitCallFailed, "the camera offers no " + SubtypeName(subtype) + " media type"};
    return false;
}

// The index counts entries of types_ and must be in range, as it is not checked here. current_
// moves only once the handler has accepted the type.
bool CameraSession::ChooseType(std::size_t index, HostFailure& failure) {
    const HRESULT hr = handler_->SetCurrentMediaType(types_[index].Get());
    if (FAILED(hr)) {
        failure = CallFailed("IMFMediaTypeHandler::SetCurrentMediaType", hr);
        return false;
    }
    current_ = index;
    return true;
}

bool CameraSession::StartStreaming(HostFailure& failure) {
    // An empty start position asks the source to start from where it is, and GUID_NULL selects the
    // default time format.
    PROPVARIANT startPosition;
    PropVariantInit(&startPosition);
    HRESULT hr = source_->Start(descriptor_.Get(), &GUID_NULL, &startPosition);
    if (FAILED(hr)) {
        failure = CallFailed("IMFMediaSource::Start", hr);
        return false;
    }
    // Set before the events are awaited, because from here on the source has been started and
    // Finish has to call Stop.
    streaming_ = true;
    // A stream started again may come as new or as updated: both name the stream to read.
    ComPtr<IMFMediaEvent> event;
    ComPtr<IMFMediaStream> announced;
    if (!WaitForEitherEvent(source_.Get(), "IMFMediaSource", MENewStream, MEUpdatedStream, tally_,
                            event, failure) ||
        !EventObject(event.Get(), IID_IMFMediaStream, announced, failure))
        return false;
    // The stream is kept before the remaining waits because MEStreamStarted arrives in the
    // stream's own queue, while MESourceStarted comes through the source's.
    stream_ = std::move(announced);
    if (!WaitForEvent(source_.Get(), "IMFMediaSource", MESourceStarted, tally_, event, failure))
        return false;
    return WaitForEvent(stream_.Get(), "IMFMediaStream", MEStreamStarted, tally_, event, failure);
}

bool CameraSession::StopStreaming(HostFailure& failure) {
    // Cleared before the call, so that another Finish after a failed stop goes straight on to the
    // shutdown.
    streaming_ = false;
    HRESULT hr = source_->Stop();
    if (FAILED(hr)) {
        failure = CallFailed("IMFMediaSource::Stop", hr);
        return false;
    }
    ComPtr<IMFMediaEvent> event;
    return WaitForEvent(source_.Get(), "IMFMediaSource", MESourceStopped, tally_, event, failure) &&
           WaitForEvent(stream_.Get(), "IMFMediaStream", MEStreamStopped, tally_, event, failure);
}

// The subtype is chosen before streaming begins, so the source starts with the wanted type
// current. The first step that fails ends the chain, and `failure` describes that one.
bool CameraSession::Start(const CameraExports& exports, REFCLSID clsid, REFGUID subtype,
                          HostFailure& failure) {
    return Activate(exports, clsid, failure) && ChooseSubtype(subtype, failure) &&
           StartStreaming(failure);
}

bool CameraSession::Finish(HostFailure& failure) {
    // Without a source there is nothing to stop: either activation never got that far or an
    // earlier Finish succeeded.
    if (!source_)
        return true;
    // A failed stop returns with sourceShutDown_ still false, which leaves the shutdown to the
    // destructor or another Finish.
    if (streaming_ && !StopStreaming(failure))
        return false;

    // Set before the call, so that the destructor does not repeat a Shutdown that failed; it then
    // only releases the references.
    sourceShutDown_ = true;
    HRESULT hr = source_->Shutdown();
    if (FAILED(hr)) {
        failure = CallFailed("IMFMediaSource::Shutdown", hr);
        return false;
    }
    // The source's owner ends it: the activator only lets its reference go with its own.
    ReleaseAll();
    return true;
}

}  // namespace velmora::kest::camera::host
