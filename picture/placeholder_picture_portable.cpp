// The placeholder picture drawn with FreeType, in a font fontconfig picks.
#include <new>

#include "picture/placeholder_drawing.h"
#include "picture/placeholder_picture.h"
#include "picture/placeholder_target.h"

namespace velmora::kest::camera {

bool RenderPlaceholder(std::span<std::uint8_t> target, std::uint64_t stride, PictureSize size) {
    // Refusal comes before any font work, so a refused call costs nothing and writes nothing.
    if (!PlaceholderTargetAccepted(target, stride, size))
        return false;
    std::optional<PlaceholderFontFile> font;
    try {
        font = FindPlaceholderFont();
    } catch (const std::bad_alloc&) {
        font.reset();
    }
    return RenderPlaceholderWithFont(target, stride, size, font);
}

}  // namespace velmora::kest::camera
