#include <fontconfig/fontconfig.h>

#include <memory>

#include "picture/placeholder_font.h"

namespace velmora::kest::camera {
namespace {

struct ConfigRelease {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct PatternRelease {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using ConfigOwner = std::unique_ptr<FcConfig, ConfigRelease>;
using PatternOwner = std::unique_ptr<FcPattern, PatternRelease>;

// Segoe UI is rarely installed outside Windows, and the stock rules send an unknown family
// to the generic sans-serif, whose usual families lack a semi-bold face, so a bold one wins
// on weight. Open Sans has a Semibold face and similar proportions; `accept` puts it after
// Segoe UI, so a machine that has Segoe UI still gets it.
constexpr char kSubstitutionRules[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>Segoe UI</family>
    <accept><family>Open Sans</family></accept>
  </alias>
</fontconfig>
)";

// The machine's own configuration with the project's substitution rules on top.
ConfigOwner LoadConfig() {
    ConfigOwner config(FcInitLoadConfig());
    if (!config)
        return nullptr;
    if (!FcConfigParseAndLoadFromMemory(
            config.get(), reinterpret_cast<const FcChar8*>(kSubstitutionRules), FcTrue))
        return nullptr;
    if (!FcConfigBuildFonts(config.get()))
        return nullptr;
    return config;
}

PatternOwner CaptionRequest() {
    PatternOwner pattern(FcPatternCreate());
    if (!pattern)
        return nullptr;
    FcPattern* raw = pattern.get();
    // FC_WEIGHT_DEMIBOLD is fontconfig's value for the OpenType weight 600.
    const bool built =
        FcPatternAddString(raw, FC_FAMILY, reinterpret_cast<const FcChar8*>("Segoe UI")) &&
        FcPatternAddInteger(raw, FC_WEIGHT, FC_WEIGHT_DEMIBOLD) &&
        FcPatternAddInteger(raw, FC_SLANT, FC_SLANT_ROMAN) &&
        FcPatternAddInteger(raw, FC_WIDTH, FC_WIDTH_NORMAL) &&
        FcPatternAddBool(raw, FC_OUTLINE, FcTrue) &&
        FcPatternAddString(raw, FC_LANG, reinterpret_cast<const FcChar8*>("en-us"));
    if (!built)
        return nullptr;
    return pattern;
}

}  // namespace

std::optional<PlaceholderFontFile> FindPlaceholderFont() {
    ConfigOwner config = LoadConfig();
    if (!config)
        return std::nullopt;
    PatternOwner request = CaptionRequest();
    if (!request)
        return std::nullopt;
    if (!FcConfigSubstitute(config.get(), request.get(), FcMatchPattern))
        return std::nullopt;
    FcDefaultSubstitute(request.get());

    FcResult result = FcResultNoMatch;
    PatternOwner match(FcFontMatch(config.get(), request.get(), &result));
    if (!match || result != FcResultMatch)
        return std::nullopt;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
        return std::nullopt;
    int index = 0;
    if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) != FcResultMatch)
        index = 0;
    return PlaceholderFontFile{reinterpret_cast<const char*>(file), index};
}

}  // namespace velmora::kest::camera
