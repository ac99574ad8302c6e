// A 5x7 pixel font for the few characters the test pattern writes, so that drawing text
// needs no font library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velmora::kest::camera {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
// One column of space after each glyph.
inline constexpr int kGlyphAdvance = kGlyphWidth + 1;

// Rows top first; bit 4 is the leftmost pixel.
using Glyph = std::array<std::uint8_t, kGlyphHeight>;

// The glyph of `c`, or null when the font lacks it (a space is drawn as nothing).
const Glyph* GlyphOf(char c);

struct Bgra {
    std::uint8_t blue, green, red, alpha;
};

// Draws `text` with each font pixel a square of `scale` pixels, its top left at (x, y), into
// a 1920x1080 BGRA picture; pixels outside the picture are left out.
void DrawLabel(std::span<std::uint8_t> picture, int x, int y, int scale, std::string_view text,
               Bgra colour);

}  // namespace velmora::kest::camera
