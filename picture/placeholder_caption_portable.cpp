#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "picture/placeholder_caption.h"
#include "picture/placeholder_freetype.h"
#include "picture/placeholder_style.h"

#include FT_TRUETYPE_TABLES_H

namespace velmora::kest::camera {
namespace {

struct LineMetrics {
    double ascent;
    double descent;
};

// DirectWrite's line metrics: the OS/2 Windows ascent and descent, or the typographic ones
// when the font asks for them (USE_TYPO_METRICS); the horizontal header without OS/2.
LineMetrics FontLineMetrics(FT_Face face) {
    const double pixelsPerUnit = face->size->metrics.y_scale / 65536.0 / 64.0;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->version != 0xFFFF) {
        constexpr FT_UShort kUseTypoMetrics = 1u << 7;
        if ((os2->fsSelection & kUseTypoMetrics) != 0)
            return {os2->sTypoAscender * pixelsPerUnit, -os2->sTypoDescender * pixelsPerUnit};
        return {os2->usWinAscent * pixelsPerUnit, os2->usWinDescent * pixelsPerUnit};
    }
    return {face->ascender * pixelsPerUnit, -face->descender * pixelsPerUnit};
}

struct CaptionLine {
    std::array<FT_UInt, kPlaceholderCaptionLength> glyphs;
    // Pen position of each glyph from the start of the line, in pixels.
    std::array<double, kPlaceholderCaptionLength> offsets;
    double width;
};

// Unhinted advances, as DirectWrite's natural measuring mode places glyphs at fractional
// positions.
bool MeasureCaption(FT_Face face, CaptionLine& line) {
    double pen = 0.0;
    FT_UInt previous = 0;
    for (std::uint32_t i = 0; i < kPlaceholderCaptionLength; ++i) {
        // The caption is plain ASCII, so each UTF-16 code unit is a whole character.
        const FT_UInt glyph = FT_Get_Char_Index(face, kPlaceholderCaption[i]);
        if (previous != 0 && FT_HAS_KERNING(face)) {
            FT_Vector kerning{};
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &kerning) == 0)
                pen += kerning.x / 64.0;
        }
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING) != 0)
            return false;
        line.glyphs[i] = glyph;
        line.offsets[i] = pen;
        pen += face->glyph->linearHoriAdvance / 65536.0;
        previous = glyph;
    }
    line.width = pen;
    return true;
}

std::uint8_t BitmapCoverage(const FT_Bitmap& bitmap, unsigned row, unsigned column) {
    const int pitch = bitmap.pitch;
    const unsigned storedRow = pitch >= 0 ? row : bitmap.rows - 1 - row;
    const unsigned char* bytes = bitmap.buffer + std::size_t{storedRow} * std::abs(pitch);
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
        return (bytes[column / 8] & (0x80 >> (column % 8))) != 0 ? 255 : 0;
    const unsigned levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
    return static_cast<std::uint8_t>(bytes[column] * 255u / levels);
}

// Renders one glyph with its origin at (x, baseline) in picture pixels and adds its coverage,
// clipped to the picture.
bool AddGlyph(FT_Face face, FT_UInt glyph, double x, double baseline, PictureSize size,
              std::vector<std::uint8_t>& coverage) {
    const double wholeX = std::floor(x);
    const double wholeY = std::floor(baseline);
    // The fraction goes into the outline, so that anti-aliasing shows the exact position;
    // FreeType's y axis points up.
    FT_Vector fraction{std::lround((x - wholeX) * 64.0), -std::lround((baseline - wholeY) * 64.0)};
    FT_Set_Transform(face, nullptr, &fraction);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
        return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
        return false;

    const long long left = static_cast<long long>(wholeX) + slot->bitmap_left;
    const long long top = static_cast<long long>(wholeY) - slot->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const long long y = top + row;
        if (y < 0 || y >= size.height)
            continue;
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const long long px = left + column;
            if (px < 0 || px >= size.width)
                continue;
            std::uint8_t& cell =
                coverage[static_cast<std::size_t>(y) * size.width + static_cast<std::size_t>(px)];
            // Neighbouring glyphs may share an edge pixel: their coverage adds up.
            cell = static_cast<std::uint8_t>(
                std::min(255u, unsigned{cell} + BitmapCoverage(bitmap, row, column)));
        }
    }
    return true;
}

}  // namespace

bool RasterisePlaceholderCaption(const PlaceholderFontFile& font, PictureSize size,
                                 std::vector<std::uint8_t>& coverage) {
    const float fontSize = PlaceholderFontSize(size.height);
    if (!(fontSize > 0.0f))
        return false;

    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0)
        return false;
    FreeTypeLibrary library(rawLibrary);
    FT_Face rawFace = nullptr;
    if (FT_New_Face(library.get(), font.path.c_str(), font.faceIndex, &rawFace) != 0)
        return false;
    FreeTypeFace face(rawFace);
    // At 72 DPI a point is a pixel, and one device-independent unit at 96 DPI is one pixel.
    if (FT_Set_Char_Size(face.get(), 0, std::lround(fontSize * 64.0f), 72, 72) != 0)
        return false;

    CaptionLine line{};
    if (!MeasureCaption(face.get(), line))
        return false;
    const LineMetrics metrics = FontLineMetrics(face.get());
    const double left = (size.width - line.width) / 2.0;
    const double baseline =
        (size.height - (metrics.ascent + metrics.descent)) / 2.0 + metrics.ascent;

    coverage.assign(std::size_t{size.width} * size.height, 0);
    for (std::uint32_t i = 0; i < kPlaceholderCaptionLength; ++i) {
        if (!AddGlyph(face.get(), line.glyphs[i], left + line.offsets[i], baseline, size, coverage))
            return false;
    }
    return true;
}

}  // namespace velmora::kest::camera
