// The portable drawing: FreeType and the font fontconfig picks.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "picture/placeholder_drawing.h"
#include "picture/placeholder_font.h"
#include "picture/placeholder_picture.h"
#include "tests/picture/picture_probes.h"

namespace {

using velmora::kest::camera::FindPlaceholderFont;
using velmora::kest::camera::PictureSize;
using velmora::kest::camera::PlaceholderFontFile;
using velmora::kest::camera::RenderPlaceholder;
using velmora::kest::camera::RenderPlaceholderWithFont;
using velmora::kest::testing::TestPicture;

constexpr PictureSize kFullHd{1920, 1080};
constexpr double kFontSize = 60.0;

// What the test needs to know of a font file, read straight from its tables.
struct FontFacts {
    bool loaded = false;
    unsigned weightClass = 0;
    bool italic = false;
    // DirectWrite's line metrics at kFontSize, in pixels.
    double ascent = 0;
    double descent = 0;
    // Height of capitals at kFontSize, in pixels; 0 when the font does not say.
    double capHeight = 0;
};

FontFacts ReadFont(const PlaceholderFontFile& font) {
    FontFacts facts;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return facts;
    FT_Face face = nullptr;
    if (FT_New_Face(library, font.path.c_str(), font.faceIndex, &face) == 0) {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 != nullptr) {
            facts.loaded = true;
            facts.weightClass = os2->usWeightClass;
            facts.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
            const double scale = kFontSize / face->units_per_EM;
            const bool typo = (os2->fsSelection & (1u << 7)) != 0;
            facts.ascent = (typo ? os2->sTypoAscender : os2->usWinAscent) * scale;
            facts.descent = (typo ? -os2->sTypoDescender : os2->usWinDescent) * scale;
            if (os2->version >= 2)
                facts.capHeight = os2->sCapHeight * scale;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return facts;
}

struct InkBox {
    std::uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;  // right, bottom
                                                                               // exclusive
    bool Empty() const { return right == 0; }
    double CentreX() const { return (left + right) / 2.0; }
    double CentreY() const { return (top + bottom) / 2.0; }
};

// Pixels within columns [fromX, toX) whose green byte is at least `threshold` (the
// background's is 20, the caption's 204); 21 takes every pixel the caption touches.
InkBox FindInk(const TestPicture& picture, std::uint32_t fromX, std::uint32_t toX,
               std::uint8_t threshold = 21) {
    InkBox box;
    for (std::uint32_t y = 0; y < picture.size.height; ++y)
        for (std::uint32_t x = fromX; x < toX; ++x)
            if (picture.Pixel(x, y)[1] >= threshold) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x + 1);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

// Pixels with a colour channel outside the range from background to caption colour.
std::size_t PixelsOutsideCaptionRange(const TestPicture& picture) {
    std::size_t outside = 0;
    for (std::uint32_t y = 0; y < picture.size.height; ++y)
        for (std::uint32_t x = 0; x < picture.size.width; ++x) {
            const std::uint8_t* p = picture.Pixel(x, y);
            outside +=
                p[0] < 20 || p[0] > 214 || p[1] < 20 || p[1] > 204 || p[2] < 20 || p[2] > 199;
        }
    return outside;
}

TEST(PlaceholderFont, FontconfigPicksAnUprightSemiBoldFace) {
    const std::optional<PlaceholderFontFile> font = FindPlaceholderFont();
    ASSERT_TRUE(font.has_value());
    const FontFacts facts = ReadFont(*font);
    ASSERT_TRUE(facts.loaded) << font->path;
    EXPECT_EQ(facts.weightClass, 600u) << font->path;
    EXPECT_FALSE(facts.italic) << font->path;
}

class PlaceholderDrawing : public ::testing::Test {
  protected:
    // Padded rows, so that every check also covers the bytes beyond each row.
    TestPicture picture_{kFullHd, 7680 + 12};
    bool drawn_ = RenderPlaceholder(picture_.bytes, picture_.stride, picture_.size);
};

TEST_F(PlaceholderDrawing, BackgroundIsOpaqueDarkGreyAndPaddingKeepsItsBytes) {
    ASSERT_TRUE(drawn_);
    for (auto [x, y] : {std::pair{0u, 0u}, {1919u, 0u}, {0u, 1079u}, {1919u, 1079u}})
        EXPECT_TRUE(picture_.PixelIs(x, y, 20, 20, 20, 255)) << "corner " << x << "," << y;
    EXPECT_EQ(picture_.TranslucentPixels(), 0u);
    EXPECT_EQ(picture_.TouchedPaddingBytes(), 0u);
}

TEST_F(PlaceholderDrawing, CaptionPixelsLieBetweenBackgroundAndCaptionColour) {
    ASSERT_TRUE(drawn_);
    const std::size_t covered = picture_.size.width * std::size_t{picture_.size.height} -
                                picture_.PixelsOtherThan(214, 204, 199, 255);
    // Stems 60 px tall and several pixels wide leave thousands of fully covered pixels.
    EXPECT_GT(covered, 2000u);
    EXPECT_EQ(PixelsOutsideCaptionRange(picture_), 0u);
}

TEST_F(PlaceholderDrawing, CaptionIsOneLineCentredAtSixtyPixels) {
    ASSERT_TRUE(drawn_);
    const InkBox ink = FindInk(picture_, 0, picture_.size.width);
    ASSERT_FALSE(ink.Empty());
    EXPECT_NEAR(ink.CentreX(), 960.0, 2.0);
    // 23 characters of a proportional sans face at 60 px.
    EXPECT_GT(ink.right - ink.left, 23 * 0.35 * kFontSize);
    EXPECT_LT(ink.right - ink.left, 23 * 0.70 * kFontSize);
    // One line: from ascender ("k", "f", "d") to descender ("g"), about an em.
    EXPECT_GT(ink.bottom - ink.top, 0.8 * kFontSize);
    EXPECT_LT(ink.bottom - ink.top, 1.25 * kFontSize);

    // Vertically the line box (ascent + descent), not the ink, is centred, as DirectWrite
    // does it; the stem of the leading "K" stands on the baseline and reaches cap height.
    const FontFacts facts = ReadFont(*FindPlaceholderFont());
    ASSERT_TRUE(facts.loaded);
    const double expectedBaseline = (1080.0 - (facts.ascent + facts.descent)) / 2.0 + facts.ascent;
    // Pixels at least half covered put the stem's edges within half a pixel.
    constexpr std::uint8_t kHalfCovered = (20 + 204) / 2;
    const InkBox stem = FindInk(picture_, ink.left, ink.left + 4, kHalfCovered);
    ASSERT_FALSE(stem.Empty());
    EXPECT_NEAR(stem.bottom, expectedBaseline, 1.0);
    // The stem's height is the font's cap height at size 60, which pins the size down.
    if (facts.capHeight > 0)
        EXPECT_NEAR(stem.bottom - stem.top, facts.capHeight, 1.0);
    else
        EXPECT_TRUE(stem.bottom - stem.top > 0.6 * kFontSize &&
                    stem.bottom - stem.top < 0.8 * kFontSize)
            << "the font gives no cap height; a 60 px face has capitals of 36 to 48 px";
    // The ink as a whole stays close to the centre: below it by less than a fifth of an em.
    EXPECT_GT(ink.CentreY(), 540.0 - 2.0);
    EXPECT_LT(ink.CentreY(), 540.0 + 0.2 * kFontSize);
}

TEST_F(PlaceholderDrawing, RowStrideChangesNothingButTheRowStarts) {
    ASSERT_TRUE(drawn_);
    TestPicture packed(kFullHd, 7680);
    ASSERT_TRUE(RenderPlaceholder(packed.bytes, packed.stride, packed.size));
    std::size_t differingRows = 0;
    for (std::uint32_t y = 0; y < kFullHd.height; ++y)
        differingRows +=
            !std::equal(packed.Pixel(0, y), packed.Pixel(0, y) + 7680, picture_.Pixel(0, y));
    EXPECT_EQ(differingRows, 0u);
}

TEST(PlaceholderDrawingSizes, SmallAndOddPicturesAreDrawnOpaqueWithinTheirArea) {
    // Narrower than the caption, shorter than a line, a single pixel, odd sizes: the
    // caption is clipped to the area, whose every pixel is written.
    const PictureSize sizes[] = {{64, 36}, {1, 1}, {333, 17}, {7, 1081}};
    for (const PictureSize size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
        TestPicture picture(size, std::uint64_t{size.width} * 4 + 8);
        EXPECT_TRUE(RenderPlaceholder(picture.bytes, picture.stride, picture.size));
        EXPECT_EQ(picture.TranslucentPixels(), 0u);
        EXPECT_EQ(picture.TouchedPaddingBytes(), 0u);
        EXPECT_EQ(PixelsOutsideCaptionRange(picture), 0u);
    }
}

TEST(PlaceholderDrawingSizes, AnEmptyAreaHasNothingToDrawAndWritesNothing) {
    for (const PictureSize size : {PictureSize{0, 1080}, PictureSize{1920, 0}}) {
        SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
        std::vector<std::uint8_t> buffer(7680 * 4, TestPicture::kMarker);
        const std::vector<std::uint8_t> before = buffer;
        EXPECT_FALSE(RenderPlaceholder(buffer, size.width == 0 ? 16 : 7680, size));
        EXPECT_EQ(buffer, before);
    }
}

// A file that exists but holds no font.
class NotAFontFile {
  public:
    NotAFontFile() : path_("/tmp/kest_placeholder_not_a_font_" + std::to_string(getpid())) {
        if (std::FILE* file = std::fopen(path_.c_str(), "wb")) {
            std::fputs("Kest: waiting for video\n", file);
            std::fclose(file);
        }
    }
    ~NotAFontFile() { std::remove(path_.c_str()); }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

TEST(PlaceholderFallback, UnusableFontGivesOpaqueBlackAndKeepsPadding) {
    const std::optional<PlaceholderFontFile> realFont = FindPlaceholderFont();
    ASSERT_TRUE(realFont.has_value());
    const NotAFontFile notAFont;
    struct FallbackCase {
        const char* name;
        std::optional<PlaceholderFontFile> font;
    };
    const FallbackCase cases[] = {
        {"no font offered", std::nullopt},
        {"missing file", PlaceholderFontFile{"/nonexistent/kest/font.ttf", 0}},
        {"file that is no font", PlaceholderFontFile{notAFont.Path(), 0}},
        {"face index beyond the file", PlaceholderFontFile{realFont->path, 4096}},
    };
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestPicture picture(kFullHd, 7680 + 20);
        EXPECT_FALSE(
            RenderPlaceholderWithFont(picture.bytes, picture.stride, picture.size, c.font));
        EXPECT_EQ(picture.PixelsOtherThan(0, 0, 0, 255), 0u);
        EXPECT_EQ(picture.TouchedPaddingBytes(), 0u);
    }
}

TEST(PlaceholderFallback, RefusalComesBeforeTheFont) {
    std::vector<std::uint8_t> buffer(7680 * 1080 - 1, TestPicture::kMarker);
    const std::vector<std::uint8_t> before = buffer;
    EXPECT_FALSE(RenderPlaceholderWithFont(buffer, 7680, kFullHd, std::nullopt));
    EXPECT_EQ(buffer, before);
}

}  // namespace
