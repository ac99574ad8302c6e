/*
 * Draws short labels into a BGRA picture from a table of glyph bitmaps. DrawLabel looks up each
 * character with GlyphOf, enlarges its bits to squares and writes those pixels that fall inside
 * the picture.
 */
#include "tools/kest_feed/bitmap_font.h"

#include "channel/frame_channel_layout.h"

namespace velmora::kest::camera {
namespace {

struct Entry {
    char character;
    Glyph glyph;
};

constexpr Entry kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
};

}  // namespace

// The match is exact, so a lower-case letter does not find its capital. The pointer leads into the
// constant table and stays valid for the whole run.
const Glyph* GlyphOf(char c) {
    for (const Entry& entry : kFont) {
        if (entry.character == c)
            return &entry.glyph;
    }
    return nullptr;
}

void DrawLabel(std::span<std::uint8_t> picture, int x, int y, int scale, std::string_view text,
               Bgra colour) {
    // The clipping below goes by the frame's width and height, not by the span's size, so a
    // shorter picture must be turned away here.
    if (picture.size() < kFrameBytes || scale <= 0)
        return;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const Glyph* glyph = GlyphOf(text[index]);
        if (glyph == nullptr)
            continue;
        // index also counts characters without a glyph, which leaves their cell blank. With x 10
        // and scale 4, the character at index 2 starts at 10 + 2 * 6 * 4 = 58.
        const int left = x + static_cast<int>(index) * kGlyphAdvance * scale;
        for (int row = 0; row < kGlyphHeight * scale; ++row) {
            const int py = y + row;
            // Skips the row instead of ending the loop, since with a negative y later rows may
            // still reach the picture.
            if (py < 0 || py >= static_cast<int>(kFrameHeight))
                continue;
            const std::uint8_t bits = (*glyph)[static_cast<std::size_t>(row / scale)];
            for (int column = 0; column < kGlyphWidth * scale; ++column) {
                const int px = left + column;
                // The sign is tested before px is cast to size_t below, where a negative number
                // would become a huge offset. With scale 4, columns 0 to 3 test bit 4 of the row
                // and columns 16 to 19 test bit 0.
                if (px < 0 || px >= static_cast<int>(kFrameWidth) ||
                    (bits & (0x10 >> (column / scale))) == 0)
                    continue;
                std::uint8_t* pixel = picture.data() + static_cast<std::size_t>(py) * kFrameStride +
                                      static_cast<std::size_t>(px) * 4;
                pixel[0] = colour.blue;
                pixel[1] = colour.green;
                pixel[2] = colour.red;
                pixel[3] = colour.alpha;
            }
        }
    }
}

}  // namespace velmora::kest::camera
