// The two-thirds shrink of row pairs: the reference samples a ramp at each shrunk pixel's
// centre, rounded to the nearest level, and keeps every flat level; every row set gives the
// reference's bytes at every width class, with and without a copy, at tight and gapped
// strides, never touching a byte past a row; and with a copy the shrunk rows are those of
// exactly the bytes copied while another thread rewrites the source.
#include "picture/shrink_two_thirds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/picture/nv12_variant_fixture.h"
#include "tests/picture/source_rewriter.h"

namespace velmora::kest::camera {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kSentinel = 0xA5;

std::uint64_t SourceRowBytes(std::uint32_t width) {
    return std::uint64_t{width} * 6;
}

// One step of the SIMD rows is 16 shrunk pixels: widths below, at and past it, with tails of
// every even length, and the camera's own.
std::vector<std::uint32_t> WidthClasses() {
    std::vector<std::uint32_t> widths;
    for (std::uint32_t width = 2; width <= 50; width += 2)
        widths.push_back(width);
    for (std::uint32_t width : {62u, 64u, 66u, 640u, 1280u, 1294u})
        widths.push_back(width);
    return widths;
}

struct RowSet {
    const char* name;
    ShrinkTwoThirdsFunction (*function)();
};

void PrintTo(const RowSet& rows, std::ostream* out) {
    *out << rows.name;
}

const RowSet kRowSets[] = {
    {"Reference", [] { return ShrinkTwoThirdsFunction{ShrinkTwoThirds_C}; }},
    {"Sse2", ShrinkTwoThirdsSse2},
    {"Avx2", ShrinkTwoThirdsAvx2},
};

class ShrinkTwoThirdsRows : public ::testing::TestWithParam<RowSet> {
  protected:
    void SetUp() override {
        rows_ = GetParam().function();
        if (rows_ == nullptr)
            GTEST_SKIP() << GetParam().name << " rows are not on this processor or in this build";
    }

    ShrinkTwoThirdsFunction rows_ = nullptr;
};

// Ramps across and down, of one and two levels a pixel: each shrunk pixel is the ramp's value
// at that pixel's centre in the source, 1.5 * x + 0.25 (the points 0.25 and 1.75 of every three
// pixels), a half rounded up. Blue and red climb across, green and alpha down.
TEST(ShrinkTwoThirds, TheReferenceSamplesRampsAtEachShrunkPixelsCentre) {
    constexpr std::uint32_t kShrunk = 84;  // whole SIMD steps and a tail, both ways
    constexpr std::uint32_t kSource = kShrunk / 2 * 3;
    const std::uint64_t stride = SourceRowBytes(kShrunk);
    Bytes source(stride * kSource);
    for (std::uint32_t y = 0; y < kSource; ++y) {
        for (std::uint32_t x = 0; x < kSource; ++x) {
            std::uint8_t* pixel = source.data() + y * stride + x * 4;
            pixel[0] = static_cast<std::uint8_t>(x);
            pixel[1] = static_cast<std::uint8_t>(y);
            pixel[2] = static_cast<std::uint8_t>(2 * x);
            pixel[3] = static_cast<std::uint8_t>(2 * y);
        }
    }
    Bytes shrunk(std::size_t{kShrunk} * 4 * kShrunk);
    ShrinkTwoThirds_C(
        {source.data(), stride, shrunk.data(), std::uint64_t{kShrunk} * 4, kShrunk, kShrunk / 2});
    const auto sampled = [](std::uint32_t at, double slope) {
        return static_cast<int>(std::floor(slope * (1.5 * at + 0.25) + 0.5));
    };
    int wrong = 0;
    for (std::uint32_t y = 0; y < kShrunk; ++y) {
        for (std::uint32_t x = 0; x < kShrunk; ++x) {
            const std::uint8_t* pixel = shrunk.data() + (std::size_t{y} * kShrunk + x) * 4;
            const int expected[4] = {sampled(x, 1), sampled(y, 1), sampled(x, 2), sampled(y, 2)};
            for (int c = 0; c < 4; ++c) {
                if (pixel[c] != expected[c] && wrong++ < 8) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") byte " << c << ": "
                                  << int{pixel[c]} << ", the ramp there is " << expected[c];
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A flat picture keeps its colour: every level in every byte, each pixel's bytes unlike.
TEST(ShrinkTwoThirds, TheReferenceKeepsEveryFlatLevel) {
    constexpr std::uint32_t kWidth = 50;
    constexpr std::uint32_t kPairs = 2;
    const std::uint64_t stride = SourceRowBytes(kWidth);
    for (int level = 0; level < 256; ++level) {
        SCOPED_TRACE(::testing::Message() << "level " << level);
        const std::uint8_t pixel[4] = {
            static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(255 - level),
            static_cast<std::uint8_t>(level ^ 0x5A), static_cast<std::uint8_t>(level * 7)};
        Bytes source(stride * 3 * kPairs);
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = pixel[i % 4];
        Bytes shrunk(std::size_t{kWidth} * 4 * 2 * kPairs);
        ShrinkTwoThirds_C(
            {source.data(), stride, shrunk.data(), std::uint64_t{kWidth} * 4, kWidth, kPairs});
        EXPECT_EQ(shrunk, Bytes(source.begin(), source.begin() + shrunk.size()));
    }
}

// Source, copy and shrunk rows each exactly as long as their rows reach, so that ASan
// catches a byte read or written past the last; gaps between rows must stay untouched.
TEST_P(ShrinkTwoThirdsRows, GiveTheReferenceBytesAndCopyTheSourceRows) {
    constexpr std::uint32_t kPairs = 3;
    struct Layout {
        const char* what;
        std::uint64_t sourceGap;
        std::uint64_t shrunkGap;
        bool copy;
        // Where the copy starts past a 32-byte boundary: streaming stores need one.
        std::uint64_t copyMisalignment;
    };
    const Layout layouts[] = {
        {"tight", 0, 0, false, 0},
        {"gapped", 36, 12, false, 0},
        {"tight with an aligned copy", 0, 0, true, 0},
        {"gapped with a misaligned copy", 36, 12, true, 4},
        {"32-byte gaps with an aligned copy", 32, 0, true, 0},
    };
    for (const Layout& layout : layouts) {
        for (std::uint32_t width : WidthClasses()) {
            SCOPED_TRACE(::testing::Message() << layout.what << ", width " << width);
            const std::uint64_t rowBytes = SourceRowBytes(width);
            const std::uint64_t stride = rowBytes + layout.sourceGap;
            const std::uint64_t sourceLength = stride * (3 * kPairs - 1) + rowBytes;
            const Bytes source = RandomBytes(sourceLength, width + 7);
            const std::uint64_t shrunkStride = std::uint64_t{width} * 4 + layout.shrunkGap;
            const std::uint64_t shrunkLength = shrunkStride * (2 * kPairs - 1) + width * 4;
            Bytes expected(shrunkLength, kSentinel);
            ShrinkTwoThirds_C(
                {source.data(), stride, expected.data(), shrunkStride, width, kPairs, nullptr});
            Bytes actual(shrunkLength, kSentinel);
            Bytes copyStore(layout.copy ? sourceLength + 64 : 0, kSentinel);
            std::uint8_t* copy = nullptr;
            if (layout.copy) {
                const auto address = reinterpret_cast<std::uintptr_t>(copyStore.data());
                copy = copyStore.data() + (32 - address % 32) % 32 + layout.copyMisalignment;
            }
            rows_({source.data(), stride, actual.data(), shrunkStride, width, kPairs, copy});
            EXPECT_EQ(actual, expected);
            if (!layout.copy)
                continue;
            Bytes expectedCopy(copyStore.size(), kSentinel);
            const std::ptrdiff_t copyStart = copy - copyStore.data();
            for (std::uint64_t row = 0; row < 3 * kPairs; ++row) {
                std::copy_n(
                    source.begin() + static_cast<std::ptrdiff_t>(row * stride), rowBytes,
                    expectedCopy.begin() + copyStart + static_cast<std::ptrdiff_t>(row * stride));
            }
            EXPECT_EQ(copyStore, expectedCopy);
        }
    }
}

// A writer flips source bytes throughout; each call must still shrink exactly what it
// copied. The copying call is what reads the channel; without a copy the rows only ever read
// the camera's own frames.
TEST_P(ShrinkTwoThirdsRows, ShrinkWhatTheyCopiedWhileTheSourceChanges) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the writer races with the shrink by design";
#endif
    constexpr std::uint32_t kWidth = 1294;  // whole steps and a tail
    constexpr std::uint32_t kPairs = 4;
    const std::uint64_t stride = SourceRowBytes(kWidth);
    const std::uint64_t shrunkStride = std::uint64_t{kWidth} * 4;
    Bytes source = RandomBytes(stride * 3 * kPairs, 9);
    const testing::SourceRewriter rewriter(source);
    Bytes copy(source.size());
    Bytes shrunk(shrunkStride * 2 * kPairs);
    Bytes expected(shrunk.size());
    bool consistent = true;
    for (int pass = 0; pass < 300 && consistent; ++pass) {
        rows_({source.data(), stride, shrunk.data(), shrunkStride, kWidth, kPairs, copy.data()});
        ShrinkTwoThirds_C(
            {copy.data(), stride, expected.data(), shrunkStride, kWidth, kPairs, nullptr});
        consistent = shrunk == expected;
    }
    EXPECT_TRUE(consistent);
}

INSTANTIATE_TEST_SUITE_P(RowSets, ShrinkTwoThirdsRows, ::testing::ValuesIn(kRowSets),
                         [](const ::testing::TestParamInfo<RowSet>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velmora::kest::camera
