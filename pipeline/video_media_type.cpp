/*
 * Translates between the offered modes and the platform's media types, in both directions. One way
 * builds a type from a mode, taking stride and size from the mode's layout; the other reads
 * subtype, size and rate from a type and looks for the equal entry in kVideoModes. Both pack pairs
 * the same way, so a size or rate is compared as one 64-bit number.
 */
#include "pipeline/video_media_type.h"

#include <cstdint>
#include <utility>

#include "picture/nv12_conversion.h"

namespace velmora::kest::camera {
namespace {

// Media Foundation keeps width or numerator in the high half: 1920 x 1080 becomes
// 0x0000078000000438. The cast comes before the shift because shifting a 32-bit value by 32 is
// undefined.
constexpr UINT64 PackPair(std::uint32_t upper, std::uint32_t lower) {
    return (static_cast<UINT64>(upper) << 32) | lower;
}

}  // namespace

const GUID& SubtypeOf(SampleFormat format) {
    switch (format) {
        case SampleFormat::Nv12:
            return MFVideoFormat_NV12;
        case SampleFormat::Yuy2:
            return MFVideoFormat_YUY2;
        case SampleFormat::Rgb32:
            break;
    }
    return MFVideoFormat_RGB32;
}

ComPtr<IMFMediaType> CreateVideoMediaType(const VideoMode& mode) {
    ComPtr<IMFMediaType> type;
    if (FAILED(MFCreateMediaType(type.Put())))
        return nullptr;
    if (FAILED(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)))
        return nullptr;
    if (FAILED(type->SetGUID(MF_MT_SUBTYPE, SubtypeOf(mode.format))))
        return nullptr;
    // Without its size no allocator can make a sample of the type.
    if (FAILED(type->SetUINT64(MF_MT_FRAME_SIZE, PackPair(mode.width, mode.height))))
        return nullptr;

    const bool rgb = mode.format == SampleFormat::Rgb32;
    const SampleLayout layout = LayoutOf(mode);
    // From here on a refused attribute only leaves that attribute out.
    type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, TRUE);
    type->SetUINT32(MF_MT_FIXED_SIZE_SAMPLES, TRUE);
    type->SetUINT32(MF_MT_YUV_MATRIX, MFVideoTransferMatrix_BT709);
    type->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, rgb ? MFNominalRange_0_255 : MFNominalRange_16_235);
    type->SetUINT64(MF_MT_FRAME_RATE, PackPair(mode.framesPerSecond, 1));
    type->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, PackPair(1, 1));
    // A positive stride means rows run top down. At width 1920 it is 1920 for NV12, 3840 for YUY2
    // and 7680 for RGB32.
    type->SetUINT32(MF_MT_DEFAULT_STRIDE, layout.rowBytes);
    type->SetUINT32(MF_MT_SAMPLE_SIZE,
                    mode.format == SampleFormat::Nv12
                        ? static_cast<UINT32>(Nv12BufferSize(mode.width, mode.height, mode.width))
                        : layout.packedLength);
    return type;
}

HRESULT FindVideoMode(IMFMediaType* type, const VideoMode** mode) {
    GUID subtype{};
    if (HRESULT hr = type->GetGUID(MF_MT_SUBTYPE, &subtype); FAILED(hr))
        return hr;
    SampleFormat format = SampleFormat::Rgb32;
    if (IsEqualGUID(subtype, MFVideoFormat_NV12))
        format = SampleFormat::Nv12;
    else if (IsEqualGUID(subtype, MFVideoFormat_YUY2))
        format = SampleFormat::Yuy2;
    UINT64 size = PackPair(kDefaultMode.width, kDefaultMode.height);
    UINT64 rate = PackPair(kDefaultMode.framesPerSecond, 1);
    // Only an absent attribute keeps the default set above; another failure, such as a value of
    // the wrong type, ends the search.
    for (auto [key, value] : {std::pair{&MF_MT_FRAME_SIZE, &size}, {&MF_MT_FRAME_RATE, &rate}}) {
        const HRESULT hr = type->GetUINT64(*key, value);
        if (FAILED(hr) && hr != MF_E_ATTRIBUTENOTFOUND)
            return hr;
    }
    // Rates must match as written: 60/1 is found, the equal ratio 120/2 is not.
    for (const VideoMode& offered : kVideoModes) {
        if (offered.format == format && PackPair(offered.width, offered.height) == size &&
            PackPair(offered.framesPerSecond, 1) == rate) {
            *mode = &offered;
            // The result points into the constant table, so it stays valid and may be compared by
            // address, as ShownPicture does.
            return S_OK;
        }
    }
    return MF_E_INVALIDMEDIATYPE;
}

}  // namespace velmora::kest::camera
