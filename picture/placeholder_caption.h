// The caption of the portable placeholder as a coverage mask.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/placeholder_font.h"
#include "picture/placeholder_picture.h"

namespace velmora::kest::camera {

// Lays the caption out as one line centred in the picture the way DirectWrite centres a
// line (horizontally by its advance width, vertically by the font's ascent + descent) and
// fills `coverage`, width x height bytes with no gap between rows, with its anti-aliased
// coverage (0 none, 255 full). False when the font cannot be loaded or a glyph cannot be
// rendered.
bool RasterisePlaceholderCaption(const PlaceholderFontFile& font, PictureSize size,
                                 std::vector<std::uint8_t>& coverage);

}  // namespace velmora::kest::camera
