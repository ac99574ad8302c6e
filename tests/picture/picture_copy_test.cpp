// CopyPicture: both copies equal the source at every length and alignment, nothing past
// them is written, short destinations are refused, and the two copies agree while another
// thread rewrites the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "picture/picture_copy.h"
#include "tests/picture/nv12_variant_fixture.h"
#include "tests/picture/source_rewriter.h"

namespace velmora::kest::camera {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Random source bytes can equal 0x5C too, so the sentinel only proves something about bytes
// outside the copied range.
constexpr std::uint8_t kSentinel = 0x5C;
// Longer than a 64-byte block, so a tail store of that width starting at the end of the copy still
// lands wholly in checked bytes.
constexpr std::size_t kTrailing = 70;

bool AllSentinel(const std::uint8_t* begin, std::size_t count) {
    return std::all_of(begin, begin + count, [](std::uint8_t b) { return b == kSentinel; });
}

TEST(PictureCopy, EveryLengthAndAlignmentIsCopiedExactly) {
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 300; ++length)
        lengths.push_back(length);
    // One full HD BGRA picture, 1920 * 1080 * 4 bytes, far beyond the short lengths above.
    lengths.push_back(8294400);
    for (const std::size_t length : lengths) {
        const Bytes source = RandomBytes(length, static_cast<std::uint32_t>(length));
        for (const std::size_t offset : {0u, 1u, 8u, 15u, 16u, 33u}) {
            for (const bool withSecond : {false, true}) {
                SCOPED_TRACE(::testing::Message() << length << " bytes at +" << offset
                                                  << (withSecond ? ", second copy" : ""));
                // Aligning the start below can use up to 63 bytes, so the extra 64 keep offset,
                // copy and trailing sentinels inside the buffer.
                Bytes kept(length + offset + kTrailing + 64, kSentinel);
                Bytes second(length + 3 + kTrailing, kSentinel);
                const auto address = reinterpret_cast<std::uintptr_t>(kept.data());
                // Rounds up to a 64-byte boundary, then adds the offset, so the offset alone sets
                // the misalignment wherever the allocator put the buffer. An address with
                // remainder 16 moves up by 48; one with remainder 0 gives 64 % 64 and stays.
                std::uint8_t* keptStart = kept.data() + (64 - address % 64) % 64 + offset;
                // An empty span asks for a single copy. The second copy starts 3 bytes in, so its
                // alignment differs from that of the first.
                const std::span<std::uint8_t> secondSpan =
                    withSecond ? std::span<std::uint8_t>(second.data() + 3, length)
                               : std::span<std::uint8_t>();
                ASSERT_TRUE(CopyPicture(source, {keptStart, length}, secondSpan));
                ASSERT_TRUE(std::equal(source.begin(), source.end(), keptStart));
                ASSERT_TRUE(AllSentinel(keptStart + length, kTrailing));
                // Covers the alignment gap and the offset, which a copy that rounded its start
                // down would overwrite.
                ASSERT_TRUE(AllSentinel(kept.data(), keptStart - kept.data()));
                if (withSecond) {
                    ASSERT_TRUE(std::equal(source.begin(), source.end(), second.data() + 3));
                    ASSERT_TRUE(AllSentinel(second.data() + 3 + length, kTrailing));
                } else {
                    ASSERT_TRUE(AllSentinel(second.data(), second.size()));
                }
            }
        }
    }
}

TEST(PictureCopy, ShortDestinationsAreRefusedUntouched) {
    const Bytes source = RandomBytes(100, 1);
    Bytes shortKept(99, kSentinel);
    Bytes kept(100, kSentinel);
    Bytes shortSecond(99, kSentinel);
    EXPECT_FALSE(CopyPicture(source, shortKept));
    // The first destination is long enough here, so it stays untouched only if both lengths are
    // checked before the first byte is written.
    EXPECT_FALSE(CopyPicture(source, kept, shortSecond));
    EXPECT_TRUE(AllSentinel(shortKept.data(), shortKept.size()));
    EXPECT_TRUE(AllSentinel(kept.data(), kept.size()));
    EXPECT_TRUE(AllSentinel(shortSecond.data(), shortSecond.size()));
    // Longer destinations take the source's length and no more.
    Bytes longKept(101, kSentinel);
    EXPECT_TRUE(CopyPicture(source, longKept));
    EXPECT_TRUE(std::equal(source.begin(), source.end(), longKept.begin()));
    EXPECT_EQ(longKept[100], kSentinel);
}

TEST(PictureCopy, BothCopiesAgreeWhileTheSourceChanges) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the writer races with the copy by design";
#endif
    // The odd 37 bytes leave a tail after any even block size, so the tail has to agree as well.
    Bytes source = RandomBytes(64 * 1024 + 37, 2);
    // Declared after the source and therefore destroyed before it, while the buffer it refers to
    // still exists.
    const testing::SourceRewriter rewriter(source);
    Bytes kept(source.size());
    Bytes second(source.size());
    bool agree = true;
    // Whether a rewrite falls inside a copy is a matter of timing, hence many rounds. Reading the
    // source separately for each destination could pick up different bytes and end the loop with
    // agree false.
    for (int copy = 0; copy < 500 && agree; ++copy) {
        ASSERT_TRUE(CopyPicture(source, kept, second));
        agree = kept == second;
    }
    EXPECT_TRUE(agree);
}

}  // namespace
}  // namespace velmora::kest::camera
