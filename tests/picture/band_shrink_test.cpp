// The banded shrink and conversion: for the camera's smaller sizes in every format, the
// pictures are the whole picture shrunk at once (at two thirds by the reference rows, else by
// libyuv) followed by the reference conversion, byte for byte, the copy is the source and
// nothing between rows is written; short or odd targets are refused untouched; and the
// pictures stay the shrink of exactly the bytes copied while another thread rewrites the
// source.
#include "picture/band_shrink.h"

#include <gtest/gtest.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "picture/nv12_conversion.h"
#include "picture/nv12_rows.h"
#include "picture/shrink_two_thirds.h"
#include "picture/yuy2_conversion.h"
#include "tests/picture/nv12_variant_fixture.h"
#include "tests/picture/source_rewriter.h"

namespace velmora::kest::camera {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Targets are filled with this value before a call, so a byte that still holds it afterwards
// counts as unwritten.
constexpr std::uint8_t kSentinel = 0xA5;
constexpr PictureSize kFullSize{1920, 1080};
constexpr std::uint64_t kFullStride = 1920 * 4;

// Bytes of pixels in one row, padding excluded. An NV12 row takes one byte a pixel in both planes,
// since a chroma row holds a two-byte pair for two pixels. A width of 640 gives 640 bytes for
// NV12, 1280 for YUY2 and 2560 for BGRA.
std::uint64_t RowBytes(PictureFormat format, std::uint32_t width) {
    return format == PictureFormat::Nv12   ? width
           : format == PictureFormat::Yuy2 ? width * 2
                                           : width * 4;
}

// NV12 stores its half-height chroma plane below the luma, so a height of 360 gives 360 + 180 =
// 540 rows; the other formats have one plane. The halving drops a remainder, so an NV12 height has
// to be even here.
std::uint64_t Rows(PictureFormat format, std::uint32_t height) {
    return format == PictureFormat::Nv12 ? height + height / 2 : height;
}

const char* NameOf(PictureFormat format) {
    return format == PictureFormat::Nv12 ? "NV12" : format == PictureFormat::Yuy2 ? "YUY2" : "BGRA";
}

// What the camera showed before bands: the whole picture shrunk at once, then converted by
// the reference, at `stride`.
Bytes Expected(const Bytes& source, PictureSize size, PictureFormat format, std::uint64_t stride) {
    // The shrunk picture is BGRA with no padding, whatever stride the final picture has. The
    // product starts in size_t so that it is not computed in 32 bits.
    Bytes shrunk(std::size_t{size.width} * 4 * size.height);
    // Holds when the width is two thirds of the source's: 1280 * 3 = 3840 = 1920 * 2. A width of
    // 640 gives 1920 and goes to libyuv. The height is not looked at, so a case must keep the
    // source's proportions.
    if (size.width * 3 == kFullSize.width * 2) {
        // The last value counts pairs of target rows, each made from three source rows: 720 / 2 =
        // 360 pairs, which use 360 * 3 = 1080 source rows.
        ShrinkTwoThirds_C({source.data(), kFullStride, shrunk.data(), std::uint64_t{size.width} * 4,
                           size.width, size.height / 2});
    } else {
        // ARGBScale returns 0 on success. The check is an EXPECT because gtest's ASSERT macros
        // return without a value and so cannot stand in a function that returns the picture.
        EXPECT_EQ(libyuv::ARGBScale(source.data(), kFullStride, kFullSize.width, kFullSize.height,
                                    shrunk.data(), static_cast<int>(size.width * 4),
                                    static_cast<int>(size.width), static_cast<int>(size.height),
                                    libyuv::kFilterBox),
                  0);
    }
    // Padding keeps the sentinel, so comparing whole buffers with this picture also proves that
    // nothing was written between the rows.
    Bytes picture(stride * Rows(format, size.height), kSentinel);
    switch (format) {
        case PictureFormat::Nv12:
            EXPECT_TRUE(ConvertBgraToNv12With(kReferenceNv12Rows, shrunk, size.width * 4,
                                              size.width, size.height, picture, stride));
            break;
        case PictureFormat::Yuy2:
            EXPECT_TRUE(ConvertBgraToYuy2Reference(shrunk, size.width * 4, size.width, size.height,
                                                   picture, stride));
            break;
        case PictureFormat::Bgra:
            // BGRA needs no conversion, but the rows go over one at a time because the shrunk
            // picture is packed while the target may have a wider stride.
            for (std::uint32_t row = 0; row < size.height; ++row) {
                std::copy_n(shrunk.begin() + static_cast<std::ptrdiff_t>(row * size.width * 4),
                            size.width * 4,
                            picture.begin() + static_cast<std::ptrdiff_t>(row * stride));
            }
            break;
    }
    return picture;
}

struct ShrinkCase {
    PictureSize size;
    PictureFormat format;
};

// Two sizes in three formats give six cases. The sizes are chosen so that both branches of
// Expected are taken: 1280x720 is two thirds of the source, 640x360 is one third.
std::vector<ShrinkCase> CameraCases() {
    std::vector<ShrinkCase> cases;
    for (PictureSize size : {PictureSize{1280, 720}, PictureSize{640, 360}}) {
        for (PictureFormat format : {PictureFormat::Nv12, PictureFormat::Yuy2, PictureFormat::Bgra})
            cases.push_back({size, format});
    }
    return cases;
}

TEST(BandShrinker, PicturesAreTheWholeShrinkConvertedAndTheCopyIsTheSource) {
    const Bytes source = RandomBytes(kFullStride * kFullSize.height, 31);
    // One shrinker serves all the cases, so anything it keeps from one size or format must not
    // show in the next picture.
    BandShrinker shrinker;
    // No second picture nor copy; a packed second picture (the camera's kept one) and a
    // copy; a second picture at the picture's own stride, which the conversion's pass writes
    // beside the picture.
    enum class Extras { kNone, kPackedSecond, kSecondAtTheStride };
    for (const ShrinkCase& c : CameraCases()) {
        for (const Extras extras :
             {Extras::kNone, Extras::kPackedSecond, Extras::kSecondAtTheStride}) {
            const bool withExtras = extras != Extras::kNone;
            SCOPED_TRACE(::testing::Message()
                         << c.size.width << "x" << c.size.height << " " << NameOf(c.format)
                         << (extras == Extras::kPackedSecond        ? ", packed second and copy"
                             : extras == Extras::kSecondAtTheStride ? ", second at the stride"
                                                                    : ""));
            const std::uint64_t rowBytes = RowBytes(c.format, c.size.width);
            // The 64 extra bytes give each row padding to check: an NV12 row of 640 bytes has a
            // stride of 704.
            const std::uint64_t stride = rowBytes + 64;
            const std::uint64_t secondStride =
                extras == Extras::kSecondAtTheStride ? stride : rowBytes;
            const std::uint64_t rows = Rows(c.format, c.size.height);
            const Bytes expected = Expected(source, c.size, c.format, stride);
            Bytes destination(stride * rows, kSentinel);
            Bytes second(secondStride * rows, kSentinel);
            // The second picture and the copy are allocated in every round but handed over only
            // when the round asks for them; otherwise they must come out as pure sentinel.
            Bytes copy(source.size(), kSentinel);
            // Starts with an empty second picture and an empty copy, which stand for targets that
            // are not wanted.
            ShrinkTargets targets{c.size, c.format, destination, stride, {}, 0, {}};
            if (withExtras) {
                targets.second = second;
                targets.secondStride = secondStride;
            }
            if (extras == Extras::kPackedSecond)
                targets.sourceCopy = copy;
            ASSERT_TRUE(shrinker.ShrinkAndConvert(source, kFullStride, kFullSize, targets));
            EXPECT_TRUE(destination == expected);
            if (withExtras) {
                // The expected rows at the second's stride, the sentinel between them.
                Bytes rowsOfSecond(secondStride * rows, kSentinel);
                // Moves the expected rows from one stride to the other. For packed NV12 at 640
                // wide, row 2 is read at 2 * 704 = 1408 and placed at 2 * 640 = 1280.
                for (std::uint64_t row = 0; row < rows; ++row) {
                    const auto start = expected.begin() + static_cast<std::ptrdiff_t>(row * stride);
                    std::copy_n(
                        start, rowBytes,
                        rowsOfSecond.begin() + static_cast<std::ptrdiff_t>(row * secondStride));
                }
                EXPECT_TRUE(second == rowsOfSecond);
            } else {
                EXPECT_TRUE(std::all_of(second.begin(), second.end(),
                                        [](std::uint8_t b) { return b == kSentinel; }));
            }
            if (extras == Extras::kPackedSecond) {
                EXPECT_TRUE(copy == source);
            } else {
                EXPECT_TRUE(std::all_of(copy.begin(), copy.end(),
                                        [](std::uint8_t b) { return b == kSentinel; }));
            }
        }
    }
}

// At two thirds the copy comes from the shrink's own reads of each row's pixels; the bytes
// between the source's rows must reach it all the same.
TEST(BandShrinker, TheTwoThirdsCopyHoldsTheBytesBetweenRows) {
    // 96x54 to 64x36 is exactly two thirds both ways, which this path needs.
    constexpr PictureSize kFrom{96, 54};
    constexpr PictureSize kTo{64, 36};
    constexpr std::uint64_t kStride = 96 * 4 + 20;
    // Leaves 20 bytes after the 384 bytes of pixels in each row. They are filled along with the
    // rest of the source, so a copy that skipped them would differ from it.
    const Bytes source = RandomBytes(kStride * kFrom.height, 17);
    Bytes expected(std::size_t{kTo.width} * 4 * kTo.height);
    ShrinkTwoThirds_C(
        {source.data(), kStride, expected.data(), kTo.width * 4, kTo.width, kTo.height / 2});
    Bytes destination(expected.size(), kSentinel);
    Bytes copy(source.size(), kSentinel);
    BandShrinker shrinker;
    // With BGRA at a packed stride the picture is the plain shrink, so it can be compared with the
    // reference rows' output directly.
    ASSERT_TRUE(shrinker.ShrinkAndConvert(
        source, kStride, kFrom,
        {kTo, PictureFormat::Bgra, destination, kTo.width * 4, {}, 0, copy}));
    EXPECT_TRUE(destination == expected);
    EXPECT_TRUE(copy == source);
}

TEST(BandShrinker, RefusesAndWritesNothing) {
    const Bytes source = RandomBytes(kFullStride * kFullSize.height, 5);
    const PictureSize size{640, 360};
    // The exact size of a packed 640x360 NV12 picture: 360 luma and 180 chroma rows of 640 bytes.
    const std::uint64_t nv12 = 640 * 540;
    // The buffer fields are lengths in bytes. A zero for the second picture or the copy makes an
    // empty buffer, meaning that target is not asked for.
    struct Case {
        const char* what;
        PictureSize size;
        PictureFormat format;
        std::uint64_t sourceLength;
        std::uint64_t sourceStride;
        std::uint64_t destination;
        std::uint64_t destinationStride;
        std::uint64_t second;
        std::uint64_t secondStride;
        std::uint64_t copy;
    };
    const std::uint64_t full = source.size();
    // Each case breaks one rule and leaves room for the rest, so that the refusal can be put down
    // to that rule. The picture of 1920x1082, for example, needs 7680 * 1082 = 8309760 bytes and
    // gets 16777216, which leaves its height as the reason. Keep this when adding a case.
    const Case cases[] = {
        {"empty size", {0, 360}, PictureFormat::Nv12, full, kFullStride, nv12, 640, 0, 0, 0},
        {"larger than the source",
         {1920, 1082},
         PictureFormat::Bgra,
         full,
         kFullStride,
         1u << 24,
         7680,
         0,
         0,
         0},
        {"odd width", {639, 360}, PictureFormat::Yuy2, full, kFullStride, 1u << 20, 1280, 0, 0, 0},
        {"odd NV12 height", {640, 359}, PictureFormat::Nv12, full, kFullStride, nv12, 640, 0, 0, 0},
        {"short source", size, PictureFormat::Nv12, full - 1, kFullStride, nv12, 640, 0, 0, 0},
        {"source stride below a row", size, PictureFormat::Nv12, full, kFullStride - 4, nv12, 640,
         0, 0, 0},
        {"short picture", size, PictureFormat::Nv12, full, kFullStride, nv12 - 1, 640, 0, 0, 0},
        {"stride below a row", size, PictureFormat::Yuy2, full, kFullStride, 1u << 20, 1279, 0, 0,
         0},
        {"short second picture", size, PictureFormat::Nv12, full, kFullStride, nv12, 640, nv12 - 1,
         640, 0},
        {"short copy", size, PictureFormat::Nv12, full, kFullStride, nv12, 640, 0, 0, full - 1},
    };
    BandShrinker shrinker;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes destination(c.destination, kSentinel);
        Bytes second(c.second, kSentinel);
        Bytes copy(c.copy, kSentinel);
        // The source is shortened by a narrower view of the same bytes, so no case needs its own
        // source buffer.
        EXPECT_FALSE(shrinker.ShrinkAndConvert(
            std::span(source).first(c.sourceLength), c.sourceStride, kFullSize,
            {c.size, c.format, destination, c.destinationStride, second, c.secondStride, copy}));
        // Targets that come before the faulty one are checked too, so a refusal after partial work
        // fails here. An empty buffer passes trivially.
        for (const Bytes* bytes : {&destination, &second, &copy}) {
            EXPECT_TRUE(std::all_of(bytes->begin(), bytes->end(),
                                    [](std::uint8_t b) { return b == kSentinel; }));
        }
    }
}

// A writer flips source bytes throughout; each shrink must still be that of exactly what it
// copied, and both pictures must agree.
TEST(BandShrinker, PicturesAreTheShrinkOfTheCopyWhileTheSourceChanges) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the writer races with the shrink by design";
#endif
    Bytes source = RandomBytes(kFullStride * kFullSize.height, 9);
    // Declared after the source and so destroyed before it: the bytes outlive the rewriter that
    // refers to them.
    const testing::SourceRewriter rewriter(source);
    BandShrinker shrinker;
    bool consistent = true;
    for (const ShrinkCase& c : CameraCases()) {
        const std::uint64_t rowBytes = RowBytes(c.format, c.size.width);
        const std::uint64_t rows = Rows(c.format, c.size.height);
        // No sentinel is needed, as the strides equal the row bytes and there is no padding to
        // watch.
        Bytes destination(rowBytes * rows);
        Bytes second(rowBytes * rows);
        Bytes copy(source.size());
        // Three passes a case give the writer more chances to interfere. After a mismatch the
        // remaining passes are skipped, in later cases as well, and the check at the end reports
        // it.
        for (int pass = 0; pass < 3 && consistent; ++pass) {
            ASSERT_TRUE(shrinker.ShrinkAndConvert(
                source, kFullStride, kFullSize,
                {c.size, c.format, destination, rowBytes, second, rowBytes, copy}));
            // The expected picture is computed from the copy, since the source may have changed
            // again by now. A shrink that read a pixel once for the picture and again for the copy
            // could see two values and would differ here.
            consistent =
                destination == Expected(copy, c.size, c.format, rowBytes) && second == destination;
        }
    }
    EXPECT_TRUE(consistent);
}

}  // namespace
}  // namespace velmora::kest::camera
