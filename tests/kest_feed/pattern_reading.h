// Reading the test pattern back: the text in the built-in font, and its colour bars.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "channel/frame_channel_layout.h"
#include "tools/kest_feed/bitmap_font.h"
#include "tools/kest_feed/test_pattern.h"

namespace velmora::kest::camera::testing {

inline bool IsLit(std::span<const std::uint8_t> picture, int x, int y) {
    const std::uint8_t* pixel = picture.data() + static_cast<std::size_t>(y) * kFrameStride +
                                static_cast<std::size_t>(x) * 4;
    return pixel[0] > 128 && pixel[1] > 128 && pixel[2] > 128;
}

// The characters of `alphabet` read from `count` cells at (left, top), looking at the centre
// of every font pixel; '?' where no glyph matches.
inline std::string ReadText(std::span<const std::uint8_t> picture, int left, int top, int count,
                            const std::string& alphabet) {
    std::string text;
    for (int cell = 0; cell < count; ++cell) {
        char found = '?';
        for (char c : alphabet) {
            const Glyph* glyph = GlyphOf(c);
            if (glyph == nullptr)
                continue;
            bool matches = true;
            for (int row = 0; row < kGlyphHeight && matches; ++row) {
                for (int column = 0; column < kGlyphWidth && matches; ++column) {
                    const int x =
                        left + (cell * kGlyphAdvance + column) * kTextScale + kTextScale / 2;
                    const int y = top + row * kTextScale + kTextScale / 2;
                    const bool wanted = ((*glyph)[row] & (0x10 >> column)) != 0;
                    matches = IsLit(picture, x, y) == wanted;
                }
            }
            if (matches) {
                found = c;
                break;
            }
        }
        text.push_back(found);
    }
    return text;
}

// The eight digits after "FRAME ".
inline std::string ReadCounterDigits(std::span<const std::uint8_t> picture) {
    return ReadText(picture, kTextLeft + 6 * kGlyphAdvance * kTextScale, kCounterTop,
                    kCounterDigits, "0123456789");
}

// True when every bar shows its colour at the middle of its column.
inline bool BarsAreRight(std::span<const std::uint8_t> picture) {
    for (int bar = 0; bar < kBarCount; ++bar) {
        const Bgra colour = BarColour(bar);
        const std::uint8_t* pixel = picture.data() + 360 * kFrameStride +
                                    static_cast<std::size_t>(bar * kBarWidth + kBarWidth / 2) * 4;
        if (pixel[0] != colour.blue || pixel[1] != colour.green || pixel[2] != colour.red ||
            pixel[3] != 255)
            return false;
    }
    return true;
}

}  // namespace velmora::kest::camera::testing
