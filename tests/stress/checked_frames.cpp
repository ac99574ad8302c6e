/*
 * Paints numbered test frames and judges received samples by the same layout: the frame number
 * opens each row, a fill chosen by its parity follows, and a checksum ends the picture. The
 * painter prepares one picture per parity and then rewrites only the numbers and the checksum.
 * ClassifySample works everything out again from the sample's own bytes, so a change to the layout
 * must be made on both sides.
 */
#include "tests/stress/checked_frames.h"

#include <cstring>

#include "channel/frame_channel_layout.h"

namespace velmora::kest::camera::testing {
namespace {

constexpr std::size_t kWord = sizeof(std::uint64_t);
constexpr std::size_t kChecksumOffset = kFrameBytes - kWord;

std::uint8_t FillByte(unsigned parity, std::size_t column) {
    // The cast keeps the low byte: column 20 gives 277, stored as 21, for even frames and 388,
    // stored as 132, for odd ones.
    return static_cast<std::uint8_t>(column * 13 + (parity != 0 ? 0x80 : 0x11));
}

std::uint64_t LoadWord(const std::uint8_t* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, kWord);
    return word;
}

// Every word of the picture but the checksum itself.
std::uint64_t SumOfWords(const std::uint8_t* picture) {
    std::uint64_t sum = 0;
    for (std::size_t offset = 0; offset < kChecksumOffset; offset += kWord)
        sum += LoadWord(picture + offset);
    return sum;
}

// Depends on the frame number beyond the row numbers, so a frame that carries another
// frame's checksum is caught even where the two sum alike.
std::uint64_t ChecksumOf(std::uint64_t sum, std::uint64_t frame) {
    return sum * 0x9E3779B97F4A7C15u + frame;
}

const std::uint8_t* FillRow(unsigned parity) {
    static const auto rows = [] {
        auto made = std::make_unique<std::uint8_t[]>(2 * kFrameStride);
        for (unsigned p = 0; p < 2; ++p) {
            for (std::size_t column = 0; column < kFrameStride; ++column)
                made[p * kFrameStride + column] = FillByte(p, column);
        }
        return made;
    }();
    return rows.get() + parity * kFrameStride;
}

}  // namespace

CheckedFramePainter::CheckedFramePainter() {
    for (unsigned parity = 0; parity < 2; ++parity) {
        pictures_[parity] = std::make_unique<std::uint8_t[]>(kFrameBytes);
        std::uint8_t* picture = pictures_[parity].get();
        for (std::size_t row = 0; row < kFrameHeight; ++row) {
            std::memcpy(picture + row * kFrameStride, FillRow(parity), kFrameStride);
            // Zeroed so that the stored sum covers the fill alone and Paint can add the numbers
            // itself.
            std::memset(picture + row * kFrameStride, 0, kWord);
        }
        fillSums_[parity] = SumOfWords(picture);
    }
}

// The span points into a reused picture: painting frame 9 overwrites what was returned for frame
// 7.
std::span<const std::uint8_t> CheckedFramePainter::Paint(std::uint64_t frame) {
    const unsigned parity = static_cast<unsigned>(frame & 1);
    std::uint8_t* picture = pictures_[parity].get();
    for (std::size_t row = 0; row < kFrameHeight; ++row)
        std::memcpy(picture + row * kFrameStride, &frame, kWord);
    // One number per row is added to the prepared sum, so the picture need not be summed for each
    // frame.
    const std::uint64_t sum = fillSums_[parity] + frame * kFrameHeight;
    const std::uint64_t checksum = ChecksumOf(sum, frame);
    std::memcpy(picture + kChecksumOffset, &checksum, kWord);
    return {picture, kFrameBytes};
}

SampleKind ClassifySample(std::span<const std::uint8_t> sample,
                          std::span<const std::uint8_t> placeholder, std::uint64_t& frame) {
    frame = 0;
    if (sample.size() != kFrameBytes)
        return SampleKind::Torn;
    const std::uint8_t* bytes = sample.data();
    const std::uint64_t number = LoadWord(bytes);
    const unsigned parity = static_cast<unsigned>(number & 1);
    // Zero is never a whole frame, so numbering must start at 1; the caller's frame also stays 0
    // for every other verdict.
    bool whole = number != 0;
    for (std::size_t row = 0; whole && row < kFrameHeight; ++row) {
        const std::uint8_t* rowBytes = bytes + row * kFrameStride;
        // The last row's fill stops one word early, where the checksum lies.
        const std::size_t fillEnd = row + 1 == kFrameHeight ? kFrameStride - kWord : kFrameStride;
        whole = LoadWord(rowBytes) == number &&
                std::memcmp(rowBytes + kWord, FillRow(parity) + kWord, fillEnd - kWord) == 0;
    }
    if (whole && LoadWord(bytes + kChecksumOffset) == ChecksumOf(SumOfWords(bytes), number)) {
        frame = number;
        return SampleKind::WholeFrame;
    }
    // The size test keeps an empty placeholder from matching and bounds the comparison.
    if (placeholder.size() == sample.size() &&
        std::memcmp(placeholder.data(), bytes, sample.size()) == 0)
        return SampleKind::Placeholder;
    return SampleKind::Torn;
}

}  // namespace velmora::kest::camera::testing
