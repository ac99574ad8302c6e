// The two-thirds shrink of row pairs: the reference is libyuv's bilinear shrink at that
// ratio, byte for byte; every row set gives the reference's bytes at every width class, with
// and without a copy, at tight and gapped strides, never touching a byte past a row; and
// with a copy the shrunk rows are those of exactly the bytes copied while another thread
// rewrites the source.
#include "picture/shrink_two_thirds.h"

#include <gtest/gtest.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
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

TEST(ShrinkTwoThirds, TheReferenceIsLibyuvsBilinearShrink) {
    constexpr std::uint32_t kPairs = 3;
    for (std::uint32_t width : WidthClasses()) {
        SCOPED_TRACE(::testing::Message() << "width " << width);
        const std::uint32_t sourceWidth = width / 2 * 3;
        const Bytes source = RandomBytes(SourceRowBytes(width) * 3 * kPairs, width);
        Bytes expected(std::size_t{width} * 4 * 2 * kPairs);
        ASSERT_EQ(libyuv::ARGBScale(source.data(), static_cast<int>(SourceRowBytes(width)),
                                    static_cast<int>(sourceWidth), 3 * kPairs, expected.data(),
                                    static_cast<int>(width * 4), static_cast<int>(width),
                                    2 * kPairs, libyuv::kFilterBox),
                  0);
        Bytes actual(expected.size());
        ShrinkTwoThirds_C({source.data(), SourceRowBytes(width), actual.data(),
                           std::uint64_t{width} * 4, width, kPairs, nullptr});
        EXPECT_EQ(actual, expected);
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
