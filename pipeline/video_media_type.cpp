#include "pipeline/video_media_type.h"

#include <cstdint>

#include "picture/nv12_conversion.h"
#include "pipeline/video_format.h"

namespace velmora::kest::camera {
namespace {

constexpr UINT64 PackPair(std::uint32_t upper, std::uint32_t lower) {
    return (static_cast<UINT64>(upper) << 32) | lower;
}

}  // namespace

ComPtr<IMFMediaType> CreateVideoMediaType(REFGUID subtype) {
    ComPtr<IMFMediaType> type;
    if (FAILED(MFCreateMediaType(type.Put())))
        return nullptr;
    if (FAILED(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)))
        return nullptr;
    if (FAILED(type->SetGUID(MF_MT_SUBTYPE, subtype)))
        return nullptr;

    const bool nv12 = IsEqualGUID(subtype, MFVideoFormat_NV12);
    // From here on a refused attribute only leaves that attribute out.
    type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, TRUE);
    type->SetUINT32(MF_MT_FIXED_SIZE_SAMPLES, TRUE);
    type->SetUINT32(MF_MT_YUV_MATRIX, MFVideoTransferMatrix_BT709);
    type->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, nv12 ? MFNominalRange_16_235 : MFNominalRange_0_255);
    type->SetUINT64(MF_MT_FRAME_SIZE, PackPair(kFrameWidth, kFrameHeight));
    type->SetUINT64(MF_MT_FRAME_RATE, PackPair(kFrameRateNumerator, kFrameRateDenominator));
    type->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, PackPair(1, 1));
    type->SetUINT32(MF_MT_DEFAULT_STRIDE, nv12 ? kNv12Stride : kStagingStride);
    type->SetUINT32(MF_MT_SAMPLE_SIZE, nv12 ? static_cast<UINT32>(Nv12BufferSize(
                                                  kFrameWidth, kFrameHeight, kNv12Stride))
                                            : kStagingFrameBytes);
    return type;
}

}  // namespace velmora::kest::camera
