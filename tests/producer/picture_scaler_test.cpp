// Pictures of every size class and pixel format fitted into the frame: where they land, the
// colours they come out with under each YUV encoding, bars, strides and alpha.
#include <gtest/gtest.h>

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "producer/flat_plane_scale.h"
#include "producer/picture_layout.h"
#include "producer/picture_placement.h"
#include "producer/picture_scaler.h"
#include "tests/producer/test_pictures.h"

namespace velmora::kest::camera {
namespace {

using testing::Bgra;
using testing::FormatName;
using testing::kAllFormats;
using testing::MakePicture;
using testing::Sample;
using testing::TestPicture;

// libyuv converts YUV in fixed point, within 2 levels of the exact formula, except that it
// caps the blue coefficient at 2.0 (its SIMD multiplies by signed bytes): for BT.709 limited
// range (2.112) blue may be off by 0.112 more for each step of U from 128, for BT.601
// limited (2.018) by 0.018.
int YuvTolerance(KestProducerPixelFormat format, const Sample& sample,
                 KestProducerYuvMatrix matrix = KEST_PRODUCER_MATRIX_BT709,
                 KestProducerYuvRange range = KEST_PRODUCER_RANGE_LIMITED) {
    if (format == KEST_PRODUCER_FORMAT_I400 || range == KEST_PRODUCER_RANGE_FULL)
        return 2;
    const double excess = matrix == KEST_PRODUCER_MATRIX_BT709 ? 0.112 : 0.018;
    return 2 + static_cast<int>(std::ceil(excess * std::abs(sample.c1 - 128) * 255.0 / 219.0));
}

// Scaling keeps flat colours exactly (every filter's weights sum to one), so only the YUV
// conversion itself may differ from the exact formula.
int Tolerance(KestProducerPixelFormat format, const Sample& sample,
              KestProducerYuvMatrix matrix = KEST_PRODUCER_MATRIX_BT709,
              KestProducerYuvRange range = KEST_PRODUCER_RANGE_LIMITED) {
    if (testing::IsYuvFormat(format))
        return YuvTolerance(format, sample, matrix, range);
    return 0;
}

struct Size {
    std::uint32_t width, height;
};

std::string Describe(KestProducerPixelFormat format, Size size) {
    return std::string(FormatName(format)) + " " + std::to_string(size.width) + "x" +
           std::to_string(size.height);
}

std::vector<std::uint8_t> Render(const KestProducerPicture& picture) {
    EXPECT_EQ(CheckPicture(picture), KEST_PRODUCER_OK);
    // Junk that every byte must overwrite.
    std::vector<std::uint8_t> frame(kFrameBytes, 0x5A);
    PictureScaler scaler;
    EXPECT_TRUE(scaler.Prepare(picture));
    scaler.Render(picture, frame);
    return frame;
}

Bgra PixelAt(const std::vector<std::uint8_t>& frame, int x, int y) {
    const std::uint8_t* p = frame.data() + std::size_t(y) * kFrameStride + std::size_t(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

bool Near(const Bgra& a, const Bgra& b, int tolerance) {
    return std::abs(a.blue - b.blue) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.red - b.red) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}

std::string Text(const Bgra& c) {
    return "(b " + std::to_string(c.blue) + ", g " + std::to_string(c.green) + ", r " +
           std::to_string(c.red) + ", a " + std::to_string(c.alpha) + ")";
}

// Every pixel of the placement near `inside`, every other one opaque black. Empty when so,
// else the first pixel that is not.
std::string CheckFlatFrame(const std::vector<std::uint8_t>& frame, const FitPlacement& place,
                           const Bgra& inside, int tolerance) {
    const Bgra black{0, 0, 0, 255};
    std::vector<std::uint8_t> blackRow(kFrameStride);
    for (std::size_t x = 0; x < kFrameWidth; ++x)
        blackRow[x * 4 + 3] = 255;
    // Bytes of the placement in [low, low + span] channel by channel.
    const std::uint8_t want[4] = {inside.blue, inside.green, inside.red, inside.alpha};
    std::uint8_t low[4], span[4];
    for (int c = 0; c < 4; ++c) {
        low[c] = static_cast<std::uint8_t>(std::max(0, want[c] - tolerance));
        span[c] = static_cast<std::uint8_t>(std::min(255, want[c] + tolerance) - low[c]);
    }
    auto failure = [&](int x, int y, bool in) {
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
               Text(PixelAt(frame, x, y)) + ", expected " + Text(in ? inside : black);
    };
    const std::size_t leftBytes = std::size_t(place.left) * 4;
    const std::size_t insideBytes = std::size_t(place.width) * 4;
    for (int y = 0; y < int(kFrameHeight); ++y) {
        const std::uint8_t* row = frame.data() + std::size_t(y) * kFrameStride;
        if (y < place.top || y >= place.top + place.height) {
            if (std::memcmp(row, blackRow.data(), kFrameStride) != 0)
                return failure(0, y, false) + " (or another in its row)";
            continue;
        }
        if (std::memcmp(row, blackRow.data(), leftBytes) != 0 ||
            std::memcmp(row + leftBytes + insideBytes, blackRow.data(),
                        kFrameStride - leftBytes - insideBytes) != 0)
            return failure(0, y, false) + " (or another bar pixel in its row)";
        const std::uint8_t* p = row + leftBytes;
        for (std::size_t i = 0; i < insideBytes; ++i) {
            if (static_cast<std::uint8_t>(p[i] - low[i & 3]) > span[i & 3])
                return failure(place.left + int(i / 4), y, true);
        }
    }
    return {};
}

Sample FlatSample(KestProducerPixelFormat format) {
    if (testing::IsYuvFormat(format))
        return {120, 90, 170, 255};
    if (format == KEST_PRODUCER_FORMAT_GRAY8)
        return {140, 0, 0, 255};
    return {200, 60, 30, 77};
}

TEST(PictureScalerTest, FlatPicturesOfEveryFormatFillTheirPlaceWithinBlackBars) {
    // Enlarged with bars at the sides, the frame's own size, shrunk by two, by three and by
    // other factors above two (boxes of unequal sizes) and below, a shape whose placement has
    // an odd height, and the extremes.
    const Size sizes[] = {{640, 480},   {64, 36},     {1920, 1080}, {3840, 2160},
                          {5758, 3240}, {5000, 2812}, {2400, 1350}, {1000, 562},
                          {1922, 1082}, {2, 4320},    {2, 2}};
    for (KestProducerPixelFormat format : kAllFormats) {
        const Sample sample = FlatSample(format);
        const Sample flat[4] = {sample, sample, sample, sample};
        // The colour the conversion alone gives, without scaling.
        const Bgra unscaled = PixelAt(
            Render(testing::MakeQuadrantPicture(format, 1920, 1080, flat, 13).picture), 960, 540);
        EXPECT_TRUE(Near(unscaled, testing::ColourOf(format, sample), Tolerance(format, sample)))
            << FormatName(format) << ": " << Text(unscaled);
        for (Size size : sizes) {
            SCOPED_TRACE(Describe(format, size));
            const TestPicture test =
                testing::MakeQuadrantPicture(format, size.width, size.height, flat, 13);
            const std::vector<std::uint8_t> frame = Render(test.picture);
            const FitPlacement place = PlaceToFit(size.width, size.height);
            EXPECT_EQ(CheckFlatFrame(frame, place, unscaled, 0), "");
        }
    }
}

// Each byte value, alpha among them, stays exactly itself enlarged and shrunk: the filters'
// weights sum to one, so white stays 255 and 200 stays 200.
TEST(PictureScalerTest, EveryLevelOfAFlatRgbPictureStaysExact) {
    const Size sizes[] = {{64, 36}, {5000, 2812}, {2400, 1350}};
    for (KestProducerPixelFormat format :
         {KEST_PRODUCER_FORMAT_BGRA, KEST_PRODUCER_FORMAT_RGBA, KEST_PRODUCER_FORMAT_BGR24,
          KEST_PRODUCER_FORMAT_GRAY8}) {
        for (Size size : sizes) {
            for (int level : {0, 1, 128, 200, 254, 255}) {
                SCOPED_TRACE(Describe(format, size) + " level " + std::to_string(level));
                const auto value = static_cast<std::uint8_t>(level);
                const Sample sample = {value, value, value, value};
                const Sample flat[4] = {sample, sample, sample, sample};
                const std::vector<std::uint8_t> frame = Render(
                    testing::MakeQuadrantPicture(format, size.width, size.height, flat, 0).picture);
                EXPECT_EQ(CheckFlatFrame(frame, PlaceToFit(size.width, size.height),
                                         testing::ColourOf(format, sample), 0),
                          "");
            }
        }
    }
}

int Distance(const Bgra& a, const Bgra& b) {
    const int db = a.blue - b.blue, dg = a.green - b.green, dr = a.red - b.red;
    return db * db + dg * dg + dr * dr;
}

// Shrinking by more than two averages each box of source pixels, rounded to the nearest:
// checked against the plain sum over noise, where box sizes differ from column to column, and
// where every box is 3x3.
TEST(FlatPlaneScaleTest, ShrinkingByMoreThanTwoAveragesEachBox) {
    const struct {
        int width, height, outWidth, outHeight;
    } cases[] = {{5758, 3240, 1919, 1080}, {1000, 700, 333, 233},   {7, 9, 2, 4},
                 {64, 64, 16, 16},         {4001, 2250, 1000, 562}, {5760, 3240, 1920, 1080},
                 {111, 15, 37, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " +
                     std::to_string(c.outWidth) + "x" + std::to_string(c.outHeight));
        ASSERT_TRUE(ShrinksByBoxes(c.width, c.height, c.outWidth, c.outHeight));
        const int stride = c.width + 5;
        std::vector<std::uint8_t> in(std::size_t(stride) * c.height);
        std::uint32_t state = 12345;
        for (std::uint8_t& byte : in) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<std::uint8_t>(state >> 24);
        }
        std::vector<std::uint8_t> out(std::size_t(c.outWidth) * c.outHeight);
        std::vector<std::uint32_t> sums(BoxSumsBytes(c.width) / sizeof(std::uint32_t));
        ScaleFlatPlane(in.data(), stride, c.width, c.height, out.data(), c.outWidth, c.outWidth,
                       c.outHeight, sums.data());
        int wrong = 0;
        for (int y = 0; y < c.outHeight; ++y) {
            const int top = int(std::int64_t{y} * c.height / c.outHeight);
            const int bottom = int(std::int64_t{y + 1} * c.height / c.outHeight);
            for (int x = 0; x < c.outWidth; ++x) {
                const int left = int(std::int64_t{x} * c.width / c.outWidth);
                const int right = int(std::int64_t{x + 1} * c.width / c.outWidth);
                std::uint32_t total = 0;
                for (int row = top; row < bottom; ++row)
                    for (int column = left; column < right; ++column)
                        total += in[std::size_t(row) * stride + column];
                const std::uint32_t count = std::uint32_t(right - left) * (bottom - top);
                if (out[std::size_t(y) * c.outWidth + x] != (total + count / 2) / count)
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Where a plane is made a band of rows at a time, the bands together are the whole plane's
// bytes: halved, quartered and boxed planes, bands ending short of the last row and odd heights.
TEST(FlatPlaneScaleTest, BandsGiveTheWholePlanesBytes) {
    const struct {
        int width, height, outWidth, outHeight, band;
    } cases[] = {{3840, 2160, 1920, 1080, 16}, {1920, 1080, 960, 540, 16},
                 {7680, 4320, 1920, 1080, 16}, {5760, 3240, 1920, 1080, 16},
                 {1000, 700, 333, 233, 7},     {962, 542, 481, 271, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " +
                     std::to_string(c.outWidth) + "x" + std::to_string(c.outHeight));
        ASSERT_TRUE(ScalesInBands(c.width, c.height, c.outWidth, c.outHeight));
        std::vector<std::uint8_t> in(std::size_t(c.width) * c.height);
        std::uint32_t state = 777;
        for (std::uint8_t& byte : in) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<std::uint8_t>(state >> 24);
        }
        std::vector<std::uint32_t> sums(BoxSumsBytes(c.width) / sizeof(std::uint32_t));
        std::vector<std::uint8_t> whole(std::size_t(c.outWidth) * c.outHeight);
        ScaleFlatPlane(in.data(), c.width, c.width, c.height, whole.data(), c.outWidth, c.outWidth,
                       c.outHeight, sums.data());
        std::vector<std::uint8_t> banded(whole.size(), 0xA5);
        for (int row = 0; row < c.outHeight; row += c.band) {
            const int rows = std::min(c.band, c.outHeight - row);
            ScaleFlatPlaneBand(in.data(), c.width, c.width, c.height,
                               banded.data() + std::size_t(row) * c.outWidth, c.outWidth,
                               c.outWidth, c.outHeight, row, rows, sums.data());
        }
        EXPECT_TRUE(banded == whole);
    }
}

// Bilinear enlarging and shrinking by less than two blend rows across any band's edge.
TEST(FlatPlaneScaleTest, OnlyRowLocalScalingIsMadeInBands) {
    EXPECT_FALSE(ScalesInBands(1280, 720, 1920, 1080));
    EXPECT_FALSE(ScalesInBands(2560, 1440, 1920, 1080));
    EXPECT_FALSE(ScalesInBands(3000, 2000, 1500, 1001));
}

TEST(PictureScalerTest, YuvIsReadWithTheMatrixAndRangeItIsGivenIn) {
    struct Encoding {
        KestProducerYuvMatrix matrix;
        KestProducerYuvRange range;
    };
    const Encoding encodings[] = {
        {KEST_PRODUCER_MATRIX_BT709, KEST_PRODUCER_RANGE_LIMITED},
        {KEST_PRODUCER_MATRIX_BT709, KEST_PRODUCER_RANGE_FULL},
        {KEST_PRODUCER_MATRIX_BT601, KEST_PRODUCER_RANGE_LIMITED},
        {KEST_PRODUCER_MATRIX_BT601, KEST_PRODUCER_RANGE_FULL},
    };
    // Saturated samples, where the encodings lie furthest apart (and libyuv's fixed point
    // furthest from the formula), and the ends of the grey scale.
    const Sample samples[] = {{81, 90, 240, 255},
                              {145, 54, 34, 255},
                              {41, 240, 110, 255},
                              {235, 128, 128, 255},
                              {16, 128, 128, 255}};
    const KestProducerPixelFormat formats[] = {KEST_PRODUCER_FORMAT_I420, KEST_PRODUCER_FORMAT_NV12,
                                               KEST_PRODUCER_FORMAT_YUY2, KEST_PRODUCER_FORMAT_I444,
                                               KEST_PRODUCER_FORMAT_I400};
    // Near its own encoding's colour, and nearer to it than to that of any other encoding
    // that gives a clearly different one.
    constexpr int kMostOff = 8;
    for (KestProducerPixelFormat format : formats) {
        for (const Encoding& encoding : encodings) {
            for (const Sample& sample : samples) {
                SCOPED_TRACE(std::string(FormatName(format)) + " matrix " +
                             std::to_string(encoding.matrix) + " range " +
                             std::to_string(encoding.range) + " yuv " + std::to_string(sample.c0) +
                             "," + std::to_string(sample.c1) + "," + std::to_string(sample.c2));
                const Sample flat[4] = {sample, sample, sample, sample};
                TestPicture test = testing::MakeQuadrantPicture(format, 64, 36, flat);
                test.picture.matrix = encoding.matrix;
                test.picture.range = encoding.range;
                const Bgra got = PixelAt(Render(test.picture), 960, 540);
                const Bgra own = testing::ColourOf(format, sample, encoding.matrix, encoding.range);
                EXPECT_TRUE(Near(got, own, kMostOff)) << Text(got) << " expected " << Text(own);
                for (const Encoding& other : encodings) {
                    const Bgra theirs =
                        testing::ColourOf(format, sample, other.matrix, other.range);
                    if (Distance(theirs, own) > 4 * 3 * kMostOff * kMostOff) {
                        EXPECT_LT(Distance(got, own), Distance(got, theirs))
                            << Text(got) << " is nearer to " << Text(theirs) << " of matrix "
                            << other.matrix << " range " << other.range << " than to " << Text(own);
                    }
                }
            }
        }
    }
}

// Four flat quadrants; their colours must come out in the same corners, whatever the
// format's byte order, plane order or chroma layout.
TEST(PictureScalerTest, QuadrantsLandInTheirCornersInEveryFormat) {
    const Sample rgb[4] = {
        {230, 20, 20, 255}, {20, 200, 40, 255}, {30, 40, 220, 255}, {240, 240, 60, 255}};
    const Sample yuv[4] = {
        {63, 102, 240, 255}, {145, 54, 34, 255}, {41, 240, 110, 255}, {210, 16, 146, 255}};
    const Sample gray[4] = {{20, 0, 0, 255}, {90, 0, 0, 255}, {160, 0, 0, 255}, {230, 0, 0, 255}};
    const Size sizes[] = {{640, 480}, {1920, 1080}, {3840, 2160}, {7680, 4320}, {480, 640}};
    for (KestProducerPixelFormat format : kAllFormats) {
        const Sample* colours = testing::IsYuvFormat(format)           ? yuv
                                : format == KEST_PRODUCER_FORMAT_GRAY8 ? gray
                                                                       : rgb;
        for (Size size : sizes) {
            SCOPED_TRACE(Describe(format, size));
            const std::uint32_t w = size.width, h = size.height;
            const Sample quadrants[4] = {colours[0], colours[1], colours[2], colours[3]};
            const TestPicture test = testing::MakeQuadrantPicture(format, w, h, quadrants, 7);
            const std::vector<std::uint8_t> frame = Render(test.picture);
            const FitPlacement place = PlaceToFit(w, h);
            // Points of a grid in each quadrant, kept clear of the edges that filtering
            // blurs.
            for (int quadrant = 0; quadrant < 4; ++quadrant) {
                const Bgra expected = testing::ColourOf(format, colours[quadrant]);
                const int tolerance = Tolerance(format, colours[quadrant]);
                const int left = place.left + (quadrant % 2) * place.width / 2;
                const int top = place.top + (quadrant / 2) * place.height / 2;
                for (int gy = 1; gy < 8; ++gy) {
                    for (int gx = 1; gx < 8; ++gx) {
                        const int x = left + gx * (place.width / 2) / 8;
                        const int y = top + gy * (place.height / 2) / 8;
                        ASSERT_TRUE(Near(PixelAt(frame, x, y), expected, tolerance))
                            << "quadrant " << quadrant << " at " << x << "," << y << ": "
                            << Text(PixelAt(frame, x, y)) << " expected " << Text(expected);
                    }
                }
            }
        }
    }
}

// Noise, so that every byte counts: padding after the rows must change nothing, and formats
// that differ only in byte order or packing must give the same frame.
testing::PixelSource Noise(std::uint32_t seed) {
    return [seed](std::uint32_t x, std::uint32_t y) {
        std::uint32_t v = (x * 73856093u) ^ (y * 19349663u) ^ seed;
        v ^= v >> 13;
        v *= 0x5bd1e995u;
        v ^= v >> 15;
        return Sample{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                      static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    };
}

TEST(PictureScalerTest, RowPaddingIsNeverRead) {
    // Enlarged, the frame's own size, shrunk by other than a whole factor, tiny.
    const Size sizes[] = {{500, 282}, {1920, 1080}, {2048, 1152}, {6, 2}};
    for (KestProducerPixelFormat format : kAllFormats) {
        for (Size size : sizes) {
            SCOPED_TRACE(Describe(format, size));
            const TestPicture tight = MakePicture(format, size.width, size.height, Noise(1));
            const TestPicture padded = testing::Repadded(tight, 61);
            EXPECT_TRUE(Render(tight.picture) == Render(padded.picture));
        }
    }
}

// Enlarged YUV is its planes scaled by libyuv's bilinear filter and then converted, NV12 as
// I420: byte for byte, over noise, at the size sent most and at one that ends mid-group.
TEST(PictureScalerTest, EnlargedYuvIsLibyuvsBilinearPlanesConverted) {
    for (Size size : {Size{1280, 720}, Size{500, 282}}) {
        SCOPED_TRACE(Describe(KEST_PRODUCER_FORMAT_I420, size));
        const TestPicture i420 =
            MakePicture(KEST_PRODUCER_FORMAT_I420, size.width, size.height, Noise(6), 3);
        const KestProducerPicture& p = i420.picture;
        const FitPlacement place = PlaceToFit(size.width, size.height);
        const int chromaWidth = (place.width + 1) / 2, chromaHeight = (place.height + 1) / 2;
        std::vector<std::uint8_t> y(std::size_t(place.width) * place.height);
        std::vector<std::uint8_t> u(std::size_t(chromaWidth) * chromaHeight), v(u.size());
        libyuv::I420Scale(static_cast<const std::uint8_t*>(p.planes[0]), int(p.strides[0]),
                          static_cast<const std::uint8_t*>(p.planes[1]), int(p.strides[1]),
                          static_cast<const std::uint8_t*>(p.planes[2]), int(p.strides[2]),
                          int(p.width), int(p.height), y.data(), place.width, u.data(), chromaWidth,
                          v.data(), chromaWidth, place.width, place.height,
                          libyuv::kFilterBilinear);
        const int rowBytes = place.width * 4;
        std::vector<std::uint8_t> expected(std::size_t(rowBytes) * place.height);
        libyuv::I420ToARGBMatrix(y.data(), place.width, u.data(), chromaWidth, v.data(),
                                 chromaWidth, expected.data(), rowBytes, &libyuv::kYuvH709Constants,
                                 place.width, place.height);
        const std::vector<std::uint8_t> frame = Render(p);
        int wrongRows = 0;
        for (int row = 0; row < place.height; ++row)
            wrongRows += std::memcmp(frame.data() + std::size_t(place.top + row) * kFrameStride +
                                         std::size_t(place.left) * 4,
                                     expected.data() + std::size_t(row) * rowBytes, rowBytes) != 0;
        EXPECT_EQ(wrongRows, 0);
        const TestPicture nv12 =
            MakePicture(KEST_PRODUCER_FORMAT_NV12, size.width, size.height, Noise(6), 5);
        EXPECT_TRUE(Render(nv12.picture) == frame);
    }
}

// A picture without alpha is opaque whatever its size: scaling must not blend alpha down.
TEST(PictureScalerTest, FormatsWithoutAlphaStayOpaqueAtAnySize) {
    const Size sizes[] = {{500, 282}, {1920, 1080}, {2048, 1152}, {6, 2}};
    for (KestProducerPixelFormat format : kAllFormats) {
        if (format == KEST_PRODUCER_FORMAT_BGRA || format == KEST_PRODUCER_FORMAT_RGBA)
            continue;
        for (Size size : sizes) {
            SCOPED_TRACE(Describe(format, size));
            const std::vector<std::uint8_t> frame =
                Render(MakePicture(format, size.width, size.height, Noise(5)).picture);
            std::size_t translucent = 0;
            for (std::size_t alpha = 3; alpha < frame.size(); alpha += 4)
                translucent += frame[alpha] != 255 ? 1 : 0;
            EXPECT_EQ(translucent, 0u);
        }
    }
}

TEST(PictureScalerTest, FormatsThatDifferOnlyInLayoutGiveTheSameFrame) {
    struct Pair {
        KestProducerPixelFormat a, b;
    };
    // Scaling treats channels and planes alike, so these agree byte for byte at any size.
    const Pair pairs[] = {{KEST_PRODUCER_FORMAT_BGRA, KEST_PRODUCER_FORMAT_RGBA},
                          {KEST_PRODUCER_FORMAT_BGR24, KEST_PRODUCER_FORMAT_RGB24},
                          {KEST_PRODUCER_FORMAT_YUY2, KEST_PRODUCER_FORMAT_UYVY},
                          {KEST_PRODUCER_FORMAT_YUY2, KEST_PRODUCER_FORMAT_I422}};
    const Size sizes[] = {{500, 282}, {1920, 1080}, {2048, 1152}};
    for (const Pair& pair : pairs) {
        for (Size size : sizes) {
            SCOPED_TRACE(std::string(FormatName(pair.a)) + " and " + FormatName(pair.b) + " " +
                         std::to_string(size.width) + "x" + std::to_string(size.height));
            const TestPicture a = MakePicture(pair.a, size.width, size.height, Noise(2), 3);
            const TestPicture b = MakePicture(pair.b, size.width, size.height, Noise(2), 5);
            EXPECT_TRUE(Render(a.picture) == Render(b.picture));
        }
    }
    // Without scaling, NV12 and I420 are one layout too.
    const TestPicture nv12 = MakePicture(KEST_PRODUCER_FORMAT_NV12, 1920, 1080, Noise(3));
    const TestPicture i420 = MakePicture(KEST_PRODUCER_FORMAT_I420, 1920, 1080, Noise(3));
    EXPECT_TRUE(Render(nv12.picture) == Render(i420.picture));
}

TEST(PictureScalerTest, AFrameSizedBgraPictureIsCopiedAsItIs) {
    const TestPicture test = MakePicture(KEST_PRODUCER_FORMAT_BGRA, 1920, 1080, Noise(4), 16);
    const std::vector<std::uint8_t> frame = Render(test.picture);
    for (std::size_t y = 0; y < kFrameHeight; ++y)
        ASSERT_EQ(std::memcmp(frame.data() + y * kFrameStride,
                              test.planes[0].data() + y * test.picture.strides[0], kFrameStride),
                  0)
            << "row " << y;
}

TEST(PictureScalerTest, PlacementKeepsProportionsAndCentres) {
    struct Case {
        std::uint32_t width, height;
        FitPlacement expected;
    };
    const Case cases[] = {
        {1920, 1080, {0, 0, 1920, 1080}},  {4, 2, {0, 60, 1920, 960}},
        {1, 1, {420, 0, 1080, 1080}},      {1080, 1920, {656, 0, 608, 1080}},
        {3840, 1080, {0, 270, 1920, 540}}, {8192, 1, {0, 539, 1920, 1}},
        {640, 480, {240, 0, 1440, 1080}},  {7680, 4320, {0, 0, 1920, 1080}},
        {1000, 562, {0, 0, 1920, 1079}},   {2, 4320, {959, 0, 1, 1080}},
    };
    for (const Case& c : cases) {
        const FitPlacement p = PlaceToFit(c.width, c.height);
        EXPECT_EQ(p.left, c.expected.left) << c.width << "x" << c.height;
        EXPECT_EQ(p.top, c.expected.top) << c.width << "x" << c.height;
        EXPECT_EQ(p.width, c.expected.width) << c.width << "x" << c.height;
        EXPECT_EQ(p.height, c.expected.height) << c.width << "x" << c.height;
    }
}

}  // namespace
}  // namespace velmora::kest::camera
