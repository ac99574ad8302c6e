// What the source tells the Frame Server about itself, built once right after construction:
// its attributes with the sensor profiles, the stream descriptor with the offered modes, the
// stream with its device-stream attributes, and the presentation descriptor.
#include <array>
#include <cstddef>

#include "channel/camera_channel_name.h"
#include "pipeline/kest_camera_source.h"
#include "pipeline/kest_camera_stream.h"
#include "pipeline/video_media_type.h"

namespace velmora::kest::camera {
namespace {

struct ProfileDescription {
    const GUID& type;
    const WCHAR* streamZeroFilter;
};

// The legacy profile, which the platform applies to every app that asks for none, admits
// every offered type; the high-frame-rate one those at or above 60/1.
const ProfileDescription kProfiles[] = {
    {KSCAMERAPROFILE_Legacy, KEST_WIDE("((RES==;FRT==;SUT==))")},
    {KSCAMERAPROFILE_HighFrameRate, KEST_WIDE("((RES==;FRT>=60,1;SUT==))")},
};

HRESULT AddProfile(IMFSensorProfileCollection* collection, const ProfileDescription& profile) {
    ComPtr<IMFSensorProfile> made;
    HRESULT hr = MFCreateSensorProfile(profile.type, 0, nullptr, made.Put());
    if (FAILED(hr))
        return hr;
    hr = made->AddProfileFilter(0, profile.streamZeroFilter);
    if (FAILED(hr))
        return hr;
    return collection->AddProfile(made.Get());
}

HRESULT SetStreamAttributes(IMFAttributes* store) {
    HRESULT hr = store->SetGUID(MF_DEVICESTREAM_STREAM_CATEGORY, PINNAME_VIDEO_CAPTURE);
    if (FAILED(hr))
        return hr;
    hr = store->SetUINT32(MF_DEVICESTREAM_STREAM_ID, 0);
    if (FAILED(hr))
        return hr;
    hr = store->SetUINT32(MF_DEVICESTREAM_FRAMESERVER_SHARED, 1);
    if (FAILED(hr))
        return hr;
    return store->SetUINT32(MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES, MFFrameSourceTypes_Color);
}

}  // namespace

HRESULT KestCameraSource::Initialize(IMFAttributes* activator) {
    // The platform's code is not passed on here.
    if (FAILED(MFCreateAttributes(innerStore_.Put(), 4)))
        return E_FAIL;
    HRESULT hr = S_OK;
    if (activator) {
        hr = activator->CopyAllItems(innerStore_.Get());
        if (FAILED(hr))
            return hr;
    }

    {
        ComPtr<IMFSensorProfileCollection> collection;
        hr = MFCreateSensorProfileCollection(collection.Put());
        if (FAILED(hr))
            return hr;
        for (const ProfileDescription& profile : kProfiles) {
            hr = AddProfile(collection.Get(), profile);
            if (FAILED(hr))
                return hr;
        }
        hr = innerStore_->SetUnknown(MF_DEVICEMFT_SENSORPROFILE_COLLECTION, collection.Get());
        if (FAILED(hr))
            return hr;
    }

    // Every type is always attempted, in the order offered.
    std::array<ComPtr<IMFMediaType>, kVideoModes.size()> types;
    std::array<IMFMediaType*, kVideoModes.size()> typeList{};
    bool allMade = true;
    for (std::size_t index = 0; index < kVideoModes.size(); ++index) {
        types[index] = CreateVideoMediaType(kVideoModes[index]);
        typeList[index] = types[index].Get();
        allMade = allMade && types[index];
    }
    if (!allMade)
        return E_FAIL;

    ComPtr<IMFStreamDescriptor> streamDescriptor;
    {
        hr = MFCreateStreamDescriptor(0, static_cast<DWORD>(typeList.size()), typeList.data(),
                                      streamDescriptor.Put());
        if (FAILED(hr))
            return hr;
        ComPtr<IMFMediaTypeHandler> handler;
        hr = streamDescriptor->GetMediaTypeHandler(handler.Put());
        if (FAILED(hr))
            return hr;
        hr = handler->SetCurrentMediaType(types[0].Get());
        if (FAILED(hr))
            return hr;
    }

    hr = KestCameraStream::Create(this, streamDescriptor.Get(), camera_, 4, &stream_);
    if (FAILED(hr))
        return hr;
    hr = SetStreamAttributes(stream_->AttributeInnerStore());
    if (FAILED(hr))
        return hr;

    {
        IMFStreamDescriptor* descriptors[] = {streamDescriptor.Get()};
        hr = MFCreatePresentationDescriptor(1, descriptors, presentationDescriptor_.Put());
        if (FAILED(hr))
            return hr;
    }
    return presentationDescriptor_->SelectStream(0);
}

}  // namespace velmora::kest::camera
