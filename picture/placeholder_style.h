// What the placeholder picture shows, shared by both drawing back ends.
#pragma once

#include <cstdint>

#include "platform/api.h"

namespace velmora::kest::camera {

struct PlaceholderColour {
    float red;
    float green;
    float blue;
    float alpha;
};

inline constexpr PlaceholderColour kPlaceholderBackground{0.078431375f, 0.078431375f, 0.078431375f,
                                                          1.0f};
inline constexpr PlaceholderColour kPlaceholderCaptionColour{0.78f, 0.80f, 0.84f, 1.0f};

inline constexpr const WCHAR* kPlaceholderCaption = KEST_WIDE("Kest: waiting for video");
// Passed as is: the caption is fixed, so its length is never measured at run time.
inline constexpr std::uint32_t kPlaceholderCaptionLength = 23;

inline constexpr const WCHAR* kPlaceholderFontFamily = KEST_WIDE("Segoe UI");
inline constexpr const WCHAR* kPlaceholderFontLocale = KEST_WIDE("en-us");

// Font size in device-independent units (pixels at 96 DPI), in single precision.
inline float PlaceholderFontSize(std::uint32_t pictureHeight) {
    return static_cast<float>(pictureHeight) / 18.0f;
}

}  // namespace velmora::kest::camera
