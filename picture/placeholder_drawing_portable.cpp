/*
 * Draws the placeholder in two passes: the caption is first rasterised into one coverage byte per
 * pixel, then each byte is looked up in three colour tables to give an opaque BGRA pixel.
 * RenderPlaceholderWithFont checks the target, attempts that drawing, and fills in the fallback if
 * there is no font, rasterising fails or memory runs out. A true result therefore means the
 * caption picture itself is in the target.
 */
#include <array>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "picture/placeholder_caption.h"
#include "picture/placeholder_drawing.h"
#include "picture/placeholder_style.h"
#include "picture/placeholder_target.h"

namespace velmora::kest::camera {
namespace {

// Byte of one colour channel for each coverage value: the caption colour over the
// background, both opaque, so the result is opaque too.
std::array<std::uint8_t, 256> ChannelRamp(float background, float caption) {
    std::array<std::uint8_t, 256> ramp{};
    for (unsigned coverage = 0; coverage < ramp.size(); ++coverage) {
        const float share = static_cast<float>(coverage) / 255.0f;
        const float value = background + (caption - background) * share;
        // With a background of 0.2 and a caption of 1.0, coverage 51 gives a share of 0.2, a value
        // of 0.36 and the byte 92. Both colours must lie in 0 to 1, or the narrowing cast would
        // wrap.
        ramp[coverage] = static_cast<std::uint8_t>(std::lround(value * 255.0f));
    }
    return ramp;
}

// Expects `coverage` to hold width * height bytes with no padding between rows, and a target that
// has already been accepted, since neither is checked here.
void ComposeOpaque(const std::vector<std::uint8_t>& coverage, std::span<std::uint8_t> target,
                   std::uint64_t stride, PictureSize size) {
    const auto blue = ChannelRamp(kPlaceholderBackground.blue, kPlaceholderCaptionColour.blue);
    const auto green = ChannelRamp(kPlaceholderBackground.green, kPlaceholderCaptionColour.green);
    const auto red = ChannelRamp(kPlaceholderBackground.red, kPlaceholderCaptionColour.red);
    for (std::uint32_t row = 0; row < size.height; ++row) {
        const std::uint8_t* cells = coverage.data() + std::size_t{row} * size.width;
        // Target rows are `stride` apart while coverage rows are `width` apart; bytes past width *
        // 4 in a target row keep their old content.
        std::uint8_t* pixel = target.data() + static_cast<std::size_t>(row * stride);
        for (std::uint32_t column = 0; column < size.width; ++column, pixel += 4) {
            const std::uint8_t cell = cells[column];
            pixel[0] = blue[cell];
            pixel[1] = green[cell];
            pixel[2] = red[cell];
            pixel[3] = 255;
        }
    }
}

bool DrawCaptionPicture(std::span<std::uint8_t> target, std::uint64_t stride, PictureSize size,
                        const std::optional<PlaceholderFontFile>& font) {
    if (!font || size.width == 0 || size.height == 0)
        return false;
    // The caption is rasterised apart from the target, so a failure part way leaves the
    // target for the fallback alone.
    std::vector<std::uint8_t> coverage;
    if (!RasterisePlaceholderCaption(*font, size, coverage))
        return false;
    ComposeOpaque(coverage, target, stride, size);
    return true;
}

}  // namespace

bool RenderPlaceholderWithFont(std::span<std::uint8_t> target, std::uint64_t stride,
                               PictureSize size, const std::optional<PlaceholderFontFile>& font) {
    // This must come before the fallback, which writes to the target and relies on its having
    // room.
    if (!PlaceholderTargetAccepted(target, stride, size))
        return false;
    bool drawn = false;
    try {
        drawn = DrawCaptionPicture(target, stride, size, font);
    } catch (const std::bad_alloc&) {
        drawn = false;
    }
    if (!drawn)
        FillPlaceholderFallback(target, stride, size);
    return drawn;
}

}  // namespace velmora::kest::camera
