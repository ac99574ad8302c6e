/*
 * Decides which picture a sample shows by comparing it whole with a reference. NotePlaceholder
 * must come first, as it stores the placeholder that Identify later compares with. Identify reads
 * a frame number out of the sample, has Expected supply the picture of that number, and looks for
 * the first byte that differs. Numbered frames are painted here on demand, while the placeholder
 * is learned from the camera itself.
 */
#include "tests/black_box/expected_pictures.h"

#include <algorithm>

#include "tests/black_box/expected_nv12.h"
#include "tests/black_box/numbered_frames.h"

namespace velmora::kest::camera::testing {
namespace {

constexpr std::uint8_t kBackground = 20;

const char* FormatName(SampleFormat format) {
    return format == SampleFormat::Nv12 ? "NV12" : "RGB32";
}

bool PixelIsGrey(const std::uint8_t* pixel, std::uint8_t level) {
    return pixel[0] == level && pixel[1] == level && pixel[2] == level && pixel[3] == 0xFF;
}

::testing::AssertionResult IsWellFormedPlaceholder(std::span<const std::uint8_t> bgra) {
    // The corner offsets below come from kBgraBytes, not from the span, so the size has to be
    // right before they are used.
    if (bgra.size() != kBgraBytes)
        return ::testing::AssertionFailure() << "placeholder of " << bgra.size() << " bytes";
    for (std::size_t i = 3; i < bgra.size(); i += 4) {
        if (bgra[i] != 0xFF)
            return ::testing::AssertionFailure()
                   << "placeholder alpha byte " << i << " is " << int{bgra[i]} << ", expected 255";
    }
    const std::uint8_t* corner = bgra.data();
    // The first corner decides which of the two permitted forms the rest of the picture is held
    // to.
    const std::uint8_t level = corner[0];
    if (level != kBackground && level != 0)
        return ::testing::AssertionFailure()
               << "placeholder corner is " << int{level} << ", neither the background nor black";
    const std::size_t lastRow = kBgraBytes - kBgraStride;
    // The first and last pixel of the top row, then the first and last pixel of the bottom row.
    for (std::size_t offset : {std::size_t{0}, kBgraStride - 4, lastRow, kBgraBytes - 4}) {
        if (!PixelIsGrey(bgra.data() + offset, level))
            return ::testing::AssertionFailure()
                   << "placeholder corner at byte " << offset << " differs from the one at byte 0";
    }
    std::size_t otherPixels = 0;
    for (std::size_t i = 0; i < bgra.size(); i += 4)
        otherPixels += !PixelIsGrey(bgra.data() + i, level);
    if (level == 0 && otherPixels != 0)
        return ::testing::AssertionFailure()
               << "black placeholder with " << otherPixels << " pixels that are not black";
    // Pixels that differ from the background are the only sign of a caption looked for here; what
    // they spell is not judged.
    if (level == kBackground && otherPixels == 0)
        return ::testing::AssertionFailure() << "placeholder background without a caption";
    return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult ExpectedPictures::NotePlaceholder(SampleFormat format,
                                                             std::span<const std::uint8_t> bytes) {
    if (format == SampleFormat::Nv12) {
        if (bytes.size() != kNv12Bytes)
            return ::testing::AssertionFailure()
                   << "NV12 placeholder of " << bytes.size() << " bytes";
        // Number 0 stands for "no numbered frame". Without this check a producer's frame could be
        // stored as the placeholder.
        if (FrameNumberOfNv12(bytes) != 0)
            return ::testing::AssertionFailure() << "NV12 placeholder reads as a numbered frame";
        if (placeholderNv12_.empty()) {
            placeholderNv12_.assign(bytes.begin(), bytes.end());
            return ::testing::AssertionSuccess();
        }
        // The number was found to be 0 above, so Identify compares this sample with the
        // placeholder already stored.
        std::uint32_t frame = 0;
        return Identify(format, bytes, frame);
    }
    if (::testing::AssertionResult formed = IsWellFormedPlaceholder(bytes); !formed)
        return formed;
    std::vector<std::uint8_t> converted = ExpectedNv12(bytes, kPictureWidth, kPictureHeight);
    // Catches an NV12 placeholder that was noted first and does not match this RGB32 one; NV12
    // alone cannot be checked for form.
    if (!placeholderNv12_.empty() && converted != placeholderNv12_)
        return ::testing::AssertionFailure()
               << "the NV12 placeholder seen before is not the conversion of this one";
    // The three-iterator std::equal needs equal lengths, and both pictures are known to be
    // kBgraBytes long here.
    if (!placeholderBgra_.empty() &&
        !std::equal(bytes.begin(), bytes.end(), placeholderBgra_.begin()))
        return ::testing::AssertionFailure() << "the placeholder changed";
    // Stored after the last check, so a rejected picture leaves the earlier reference in place.
    placeholderBgra_.assign(bytes.begin(), bytes.end());
    placeholderNv12_ = std::move(converted);
    return ::testing::AssertionSuccess();
}

// The returned span points into a member vector. A later call for another frame number repaints
// the frame buffers, so it must be used before then.
std::span<const std::uint8_t> ExpectedPictures::Expected(SampleFormat format, std::uint32_t frame) {
    // Empty until a placeholder is noted. After an NV12 one alone, the RGB32 form is still empty,
    // and Identify reports that as nothing to compare with.
    if (frame == 0)
        return format == SampleFormat::Nv12 ? placeholderNv12_ : placeholderBgra_;
    // cachedFrame_ starts at 0, a number handled above, so the first numbered frame asked for is
    // painted.
    if (frame != cachedFrame_) {
        frameBgra_.resize(kBgraBytes);
        PaintNumberedFrame(frameBgra_, frame);
        frameNv12_ = ExpectedNv12(frameBgra_, kPictureWidth, kPictureHeight);
        cachedFrame_ = frame;
    }
    return format == SampleFormat::Nv12 ? std::span<const std::uint8_t>(frameNv12_)
                                        : std::span<const std::uint8_t>(frameBgra_);
}

::testing::AssertionResult ExpectedPictures::Identify(SampleFormat format,
                                                      std::span<const std::uint8_t> bytes,
                                                      std::uint32_t& frame) {
    const std::size_t length = format == SampleFormat::Nv12 ? kNv12Bytes : kBgraBytes;
    if (bytes.size() != length)
        return ::testing::AssertionFailure() << FormatName(format) << " sample of " << bytes.size()
                                             << " bytes, expected " << length;
    // The number read from the picture is merely a claim, and the comparison of the whole sample
    // decides. A damaged frame therefore fails even when its number can be read.
    frame = format == SampleFormat::Nv12 ? FrameNumberOfNv12(bytes) : FrameNumberOfBgra(bytes);
    std::span<const std::uint8_t> expected = Expected(format, frame);
    if (expected.empty())
        return ::testing::AssertionFailure()
               << "no " << FormatName(format) << " placeholder to compare with";
    // The length check above lets std::mismatch walk both ranges with one end.
    auto [got, want] = std::mismatch(bytes.begin(), bytes.end(), expected.begin());
    if (got == bytes.end())
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << FormatName(format) << " sample ";
    if (frame == 0)
        failure << "is neither a numbered frame nor the placeholder";
    else
        failure << "reads as frame " << frame << " but is not that frame";
    return failure << ": byte " << (got - bytes.begin()) << " is " << int{*got} << ", expected "
                   << int{*want};
}

}  // namespace velmora::kest::camera::testing
