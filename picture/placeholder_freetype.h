// Scoped owners of the FreeType objects the portable placeholder makes per call.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

namespace velmora::kest::camera {

struct FreeTypeLibraryRelease {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FreeTypeFaceRelease {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

using FreeTypeLibrary = std::unique_ptr<FT_LibraryRec_, FreeTypeLibraryRelease>;
using FreeTypeFace = std::unique_ptr<FT_FaceRec_, FreeTypeFaceRelease>;

}  // namespace velmora::kest::camera
