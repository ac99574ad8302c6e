// The portable placeholder drawn with a given font file; RenderPlaceholder passes the one
// fontconfig picks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "picture/placeholder_font.h"
#include "picture/placeholder_picture.h"

namespace velmora::kest::camera {

// RenderPlaceholder's contract with the font chosen by the caller: refused arguments write
// nothing; no font, a font that cannot be loaded or a failed rendering give the opaque black
// fallback and false.
bool RenderPlaceholderWithFont(std::span<std::uint8_t> target, std::uint64_t stride,
                               PictureSize size, const std::optional<PlaceholderFontFile>& font);

}  // namespace velmora::kest::camera
