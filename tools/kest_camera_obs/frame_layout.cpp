/*
 * Turns OBS's video settings into what the SDK needs, in two stages. LayoutFor settles what stays
 * the same from frame to frame: the conversion to ask OBS for and the picture header that
 * describes its result. Both rest on one answer from SdkFormatFor, so they cannot disagree about
 * the format. PictureOf then fills in one frame's planes.
 */
#include "tools/kest_camera_obs/frame_layout.h"

namespace velmora::kest::camera::obs {

std::optional<KestProducerPixelFormat> SdkFormatFor(video_format format) {
    switch (format) {
        case VIDEO_FORMAT_I420:
        case VIDEO_FORMAT_I40A:
            return KEST_PRODUCER_FORMAT_I420;
        case VIDEO_FORMAT_NV12:
            return KEST_PRODUCER_FORMAT_NV12;
        case VIDEO_FORMAT_YUY2:
            return KEST_PRODUCER_FORMAT_YUY2;
        case VIDEO_FORMAT_UYVY:
            return KEST_PRODUCER_FORMAT_UYVY;
        case VIDEO_FORMAT_I422:
        case VIDEO_FORMAT_I42A:
            return KEST_PRODUCER_FORMAT_I422;
        case VIDEO_FORMAT_I444:
        case VIDEO_FORMAT_YUVA:
            return KEST_PRODUCER_FORMAT_I444;
        case VIDEO_FORMAT_Y800:
            return KEST_PRODUCER_FORMAT_I400;
        case VIDEO_FORMAT_RGBA:
            return KEST_PRODUCER_FORMAT_RGBA;
        // The camera never shows alpha, so BGRX's undefined fourth byte is as good as BGRA's.
        case VIDEO_FORMAT_BGRA:
        case VIDEO_FORMAT_BGRX:
            return KEST_PRODUCER_FORMAT_BGRA;
        case VIDEO_FORMAT_BGR3:
            return KEST_PRODUCER_FORMAT_BGR24;
        default:
            return std::nullopt;
    }
}

namespace {

// OBS's sRGB and default spaces use the BT.709 matrix for YUV; so do the HDR spaces once
// OBS has converted them to 8 bits.
KestProducerYuvMatrix MatrixFor(video_colorspace colorspace) {
    return colorspace == VIDEO_CS_601 ? KEST_PRODUCER_MATRIX_BT601 : KEST_PRODUCER_MATRIX_BT709;
}

}  // namespace

FrameLayout LayoutFor(const video_output_info& video) {
    FrameLayout layout;
    const std::optional<KestProducerPixelFormat> taken = SdkFormatFor(video.format);
    video_colorspace colorspace = video.colorspace;
    // An HDR program in a format the SDK lacks, such as P010 with PQ, falls back to NV12, and its
    // colourspace must become 709 with it, or OBS would be asked for 8-bit frames still in HDR.
    if (!taken && (colorspace == VIDEO_CS_2100_PQ || colorspace == VIDEO_CS_2100_HLG))
        colorspace = VIDEO_CS_709;
    layout.conversion.format = taken ? video.format : VIDEO_FORMAT_NV12;
    layout.conversion.width = video.width;
    layout.conversion.height = video.height;
    layout.conversion.range = video.range;
    layout.conversion.colorspace = colorspace;

    layout.picture.width = video.width;
    layout.picture.height = video.height;
    layout.picture.format = taken ? *taken : KEST_PRODUCER_FORMAT_NV12;
    layout.picture.matrix = MatrixFor(colorspace);
    // Any range but full counts as limited, OBS's default range included.
    layout.picture.range =
        video.range == VIDEO_RANGE_FULL ? KEST_PRODUCER_RANGE_FULL : KEST_PRODUCER_RANGE_LIMITED;
    return layout;
}

// Copies pointers and strides, not pixels, so the result is good only while the frame's data is.
// Stopping at three planes is what leaves out the alpha plane of I40A, I42A and YUVA.
KestProducerPicture PictureOf(const FrameLayout& layout, const video_data& frame) {
    KestProducerPicture picture = layout.picture;
    for (int plane = 0; plane < 3; ++plane) {
        picture.planes[plane] = frame.data[plane];
        picture.strides[plane] = frame.linesize[plane];
    }
    return picture;
}

}  // namespace velmora::kest::camera::obs
