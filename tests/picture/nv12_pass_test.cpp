// One conversion pass into up to two pictures and a copy of the source, for every row set:
// the pictures are the reference conversion and the copy is the source, byte for byte, with
// every byte outside them left alone, whether or not the copy's rows can take streaming
// stores; the pictures stay the conversion of exactly the bytes copied while another thread
// rewrites the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "picture/nv12_conversion.h"
#include "picture/nv12_rows.h"
#include "tests/picture/nv12_variant_fixture.h"
#include "tests/picture/source_rewriter.h"

namespace velmora::kest::camera {
namespace {

using Bytes = std::vector<std::uint8_t>;

class Nv12PassVariants : public Nv12VariantTest {};

INSTANTIATE_TEST_SUITE_P(Variants, Nv12PassVariants, ::testing::ValuesIn(kNv12Variants),
                         Nv12VariantParamName);

constexpr std::uint8_t kSentinel = 0xA5;
constexpr std::size_t kTrailing = 40;

// `length` bytes of sentinel starting `offset` bytes past a 64-byte boundary, and more of
// them behind, so that a write out of place shows.
class Region {
  public:
    Region(std::size_t length, std::size_t offset)
        : storage_(length + offset + kTrailing + 64, kSentinel), offset_(offset), length_(length) {}
    std::uint8_t* Data() {
        const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
        return storage_.data() + (64 - address % 64) % 64 + offset_;
    }
    std::span<std::uint8_t> Span() { return {Data(), length_}; }
    // Every byte between the region's rows and after it still holds the sentinel.
    ::testing::AssertionResult UntouchedOutside(std::uint64_t stride, std::uint64_t rowBytes,
                                                std::uint64_t rows) {
        const std::uint8_t* data = Data();
        for (std::uint64_t row = 0; row < rows; ++row) {
            for (std::uint64_t x = rowBytes; x < stride; ++x) {
                if (data[row * stride + x] != kSentinel)
                    return ::testing::AssertionFailure() << "row " << row << " padding byte " << x;
            }
        }
        for (std::size_t i = 0; i < kTrailing; ++i) {
            if (data[length_ + i] != kSentinel)
                return ::testing::AssertionFailure() << "byte " << i << " after the end";
        }
        return ::testing::AssertionSuccess();
    }
    // The bytes the region's rows hold, padding dropped.
    Bytes Rows(std::uint64_t stride, std::uint64_t rowBytes, std::uint64_t rows) {
        Bytes bytes;
        for (std::uint64_t row = 0; row < rows; ++row)
            bytes.insert(bytes.end(), Data() + row * stride, Data() + row * stride + rowBytes);
        return bytes;
    }

  private:
    Bytes storage_;
    std::size_t offset_;
    std::size_t length_;
};

struct PassCase {
    std::uint32_t width;
    std::uint32_t height;
    std::uint64_t sourcePadding;  // bytes
    std::uint64_t destinationPadding;
    std::size_t copyOffset;  // from a 64-byte boundary
};

std::vector<PassCase> PassCases() {
    std::vector<PassCase> cases;
    for (std::uint32_t width = 2; width <= 70; width += 2) {
        for (std::uint32_t height : {2u, 6u}) {
            cases.push_back({width, height, 0, 0, 0});
            cases.push_back({width, height, 48, 3, 0});
            cases.push_back({width, height, 4, 1, 4});
        }
    }
    // Whole vectors of every set, rows aligned for streaming stores, and the camera's own size.
    cases.push_back({256, 4, 0, 0, 0});
    cases.push_back({256, 4, 0, 0, 16});
    cases.push_back({1920, 1080, 0, 0, 0});
    return cases;
}

// The second picture `secondOffset` bytes past a 64-byte boundary: at +0, with rows a whole
// number of vectors apart, it takes the streaming stores.
void ExpectPass(const Nv12RowFunctions& rows, const PassCase& c, bool withSecond,
                std::size_t secondOffset, bool withCopy) {
    const std::uint64_t sourceStride = 4 * std::uint64_t{c.width} + c.sourcePadding;
    const std::uint64_t stride = c.width + c.destinationPadding;
    const std::size_t planes = Nv12BufferSize(c.width, c.height, stride);
    const std::uint64_t nv12Rows = c.height + c.height / 2;
    const Bytes source = RandomBytes(sourceStride * c.height, c.width * 7 + c.height);
    Bytes expected(planes);
    ASSERT_TRUE(ConvertBgraToNv12With(kReferenceNv12Rows, source, sourceStride, c.width, c.height,
                                      expected, stride));
    Region destination(planes, 0);
    Region second(planes, secondOffset);
    Region copy(sourceStride * c.height, c.copyOffset);
    Nv12PassTargets targets{destination.Span(), stride, {}, {}};
    if (withSecond)
        targets.second = second.Span();
    if (withCopy)
        targets.sourceCopy = copy.Span();
    ASSERT_TRUE(ConvertBgraToNv12PassWith(rows, source, sourceStride, c.width, c.height, targets));

    Region reference(planes, 0);
    std::memcpy(reference.Data(), expected.data(), planes);
    EXPECT_EQ(destination.Rows(stride, c.width, nv12Rows),
              reference.Rows(stride, c.width, nv12Rows));
    EXPECT_TRUE(destination.UntouchedOutside(stride, c.width, nv12Rows));
    if (withSecond) {
        EXPECT_EQ(second.Rows(stride, c.width, nv12Rows),
                  reference.Rows(stride, c.width, nv12Rows));
        EXPECT_TRUE(second.UntouchedOutside(stride, c.width, nv12Rows));
    } else {
        EXPECT_TRUE(second.UntouchedOutside(stride, 0, nv12Rows));
    }
    Region original(source.size(), 0);
    std::memcpy(original.Data(), source.data(), source.size());
    if (withCopy) {
        EXPECT_EQ(copy.Rows(sourceStride, 4 * std::uint64_t{c.width}, c.height),
                  original.Rows(sourceStride, 4 * std::uint64_t{c.width}, c.height));
        EXPECT_TRUE(copy.UntouchedOutside(sourceStride, 4 * std::uint64_t{c.width}, c.height));
    } else {
        EXPECT_TRUE(copy.UntouchedOutside(sourceStride, 0, c.height));
    }
}

TEST_P(Nv12PassVariants, PicturesAndCopyMatchTheReferenceAndTouchNothingElse) {
    for (const PassCase& c : PassCases()) {
        for (const int second : {-1, 0, 8}) {
            for (const bool withCopy : {false, true}) {
                const bool withSecond = second >= 0;
                SCOPED_TRACE(::testing::Message()
                             << c.width << "x" << c.height << ", padding " << c.sourcePadding
                             << " and " << c.destinationPadding << ", copy at +" << c.copyOffset
                             << (withSecond ? ", second picture at +" : "")
                             << (withSecond ? std::to_string(second) : "")
                             << (withCopy ? ", copy" : ""));
                ExpectPass(*rows_, c, withSecond, withSecond ? second : 8, withCopy);
                if (HasFailure())
                    return;
            }
        }
    }
}

TEST_P(Nv12PassVariants, RefusesShortTargetsAndWritesNothing) {
    constexpr std::uint32_t kWidth = 64;
    constexpr std::uint32_t kHeight = 4;
    const Bytes source = RandomBytes(4 * kWidth * kHeight, 3);
    const std::size_t planes = Nv12BufferSize(kWidth, kHeight, kWidth);
    struct Case {
        const char* what;
        std::size_t destination;
        std::size_t second;
        std::size_t copy;
    };
    const Case cases[] = {
        {"short picture", planes - 1, 0, 0},
        {"short second picture", planes, planes - 1, 0},
        {"short copy", planes, 0, source.size() - 1},
        {"short copy beside a second picture", planes, planes, source.size() - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes destination(c.destination, kSentinel);
        Bytes second(c.second, kSentinel);
        Bytes copy(c.copy, kSentinel);
        EXPECT_FALSE(ConvertBgraToNv12PassWith(*rows_, source, 4 * kWidth, kWidth, kHeight,
                                               {destination, kWidth, second, copy}));
        for (const Bytes* bytes : {&destination, &second, &copy}) {
            EXPECT_TRUE(std::all_of(bytes->begin(), bytes->end(),
                                    [](std::uint8_t b) { return b == kSentinel; }));
        }
    }
    Bytes destination(planes);
    // The conversion's own refusals hold as well.
    EXPECT_FALSE(ConvertBgraToNv12PassWith(*rows_, source, 4 * kWidth, kWidth + 1, kHeight,
                                           {destination, kWidth, {}, {}}));
    EXPECT_FALSE(ConvertBgraToNv12PassWith(*rows_, std::span(source).first(source.size() - 1),
                                           4 * kWidth, kWidth, kHeight,
                                           {destination, kWidth, {}, {}}));
}

// A pass over a band of rows of a taller picture, its chroma rows past all the luma rows
// (as the shrunk modes convert): band after band gives the whole picture's conversion, in
// the picture and the second picture, and nothing between the rows is written.
TEST_P(Nv12PassVariants, BandsOfATallerPictureGiveTheWholePicture) {
    constexpr std::uint32_t kWidth = 200;  // whole vectors and a tail for every set
    constexpr std::uint32_t kHeight = 12;
    constexpr std::uint32_t kBandRows = 4;
    constexpr std::uint64_t kSourceStride = 4 * kWidth;
    const Bytes source = RandomBytes(kSourceStride * kHeight, 17);
    // A stride that takes the streaming stores, and one that does not.
    for (const std::uint64_t stride : {std::uint64_t{256}, std::uint64_t{kWidth + 3}}) {
        SCOPED_TRACE(::testing::Message() << "stride " << stride);
        const std::size_t planes = Nv12BufferSize(kWidth, kHeight, stride);
        const std::uint64_t nv12Rows = kHeight + kHeight / 2;
        Region expected(planes, 0);
        ASSERT_TRUE(ConvertBgraToNv12With(kReferenceNv12Rows, source, kSourceStride, kWidth,
                                          kHeight, expected.Span(), stride));
        Region destination(planes, 0);
        Region second(planes, 0);
        for (std::uint32_t first = 0; first < kHeight; first += kBandRows) {
            const std::uint64_t chromaOffset = (kHeight - first + first / 2) * stride;
            RunNv12Pass(*rows_, {source.data() + first * kSourceStride, kSourceStride, kWidth,
                                 kBandRows, destination.Data() + first * stride,
                                 second.Data() + first * stride, stride, nullptr, chromaOffset});
        }
        EXPECT_EQ(destination.Rows(stride, kWidth, nv12Rows),
                  expected.Rows(stride, kWidth, nv12Rows));
        EXPECT_EQ(second.Rows(stride, kWidth, nv12Rows), expected.Rows(stride, kWidth, nv12Rows));
        EXPECT_TRUE(destination.UntouchedOutside(stride, kWidth, nv12Rows));
        EXPECT_TRUE(second.UntouchedOutside(stride, kWidth, nv12Rows));
    }
}

// A writer flips source bytes throughout; each pass must still convert exactly what it
// copied, and both pictures must agree.
TEST_P(Nv12PassVariants, PicturesAreTheConversionOfTheCopyWhileTheSourceChanges) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the writer races with the pass by design";
#endif
    constexpr std::uint32_t kWidth = 200;  // whole vectors and a tail for every set
    constexpr std::uint32_t kHeight = 32;
    constexpr std::uint64_t kStride = 4 * kWidth;
    Bytes source = RandomBytes(kStride * kHeight, 9);
    const std::size_t planes = Nv12BufferSize(kWidth, kHeight, kWidth);
    const testing::SourceRewriter rewriter(source);
    Bytes copy(source.size());
    Bytes destination(planes);
    Bytes second(planes);
    Bytes expected(planes);
    bool consistent = true;
    for (int pass = 0; pass < 300 && consistent; ++pass) {
        ASSERT_TRUE(ConvertBgraToNv12PassWith(*rows_, source, kStride, kWidth, kHeight,
                                              {destination, kWidth, second, copy}));
        ASSERT_TRUE(ConvertBgraToNv12With(kReferenceNv12Rows, copy, kStride, kWidth, kHeight,
                                          expected, kWidth));
        consistent = destination == expected && second == expected;
    }
    EXPECT_TRUE(consistent);
}

}  // namespace
}  // namespace velmora::kest::camera
