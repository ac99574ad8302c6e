// The stress test's judge: it must take a painted frame as whole and reject any mix.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "tests/stress/checked_frames.h"

namespace velmora::kest::camera {
namespace {

using testing::ClassifySample;
using testing::SampleKind;

using Picture = std::vector<std::uint8_t>;

// Copies the picture because the painter reuses its memory for the next frame of the same parity:
// without the copy, painting seven would overwrite five.
Picture Painted(testing::CheckedFramePainter& painter, std::uint64_t frame) {
    std::span<const std::uint8_t> picture = painter.Paint(frame);
    return Picture(picture.begin(), picture.end());
}

TEST(CheckedFrames, APaintedFrameIsWholeAndNamesItsNumber) {
    testing::CheckedFramePainter painter;
    const Picture placeholder(kFrameBytes, 0x40);
    // Frame 3 is painted over frame 1's picture, so a row number or checksum left from the earlier
    // paint would show here.
    for (std::uint64_t frame : {1ull, 2ull, 3ull, 1000001ull}) {
        std::uint64_t number = 0;
        EXPECT_EQ(ClassifySample(Painted(painter, frame), placeholder, number),
                  SampleKind::WholeFrame);
        EXPECT_EQ(number, frame);
    }
    // Starts at 7 so that the check for 0 proves ClassifySample resets the number itself when it
    // finds no frame.
    std::uint64_t number = 7;
    EXPECT_EQ(ClassifySample(placeholder, placeholder, number), SampleKind::Placeholder);
    EXPECT_EQ(number, 0u);
}

TEST(CheckedFrames, EveryKindOfMixIsTorn) {
    testing::CheckedFramePainter painter;
    const Picture placeholder(kFrameBytes, 0x40);
    const Picture five = Painted(painter, 5);
    const Picture six = Painted(painter, 6);
    const Picture seven = Painted(painter, 7);  // same parity as five: only numbers differ
    // Bytes before `at` come from the first picture, the rest from the second; both must have the
    // same size.
    auto mix = [](const Picture& first, const Picture& second, std::size_t at) {
        Picture mixed = first;
        std::memcpy(mixed.data() + at, second.data() + at, mixed.size() - at);
        return mixed;
    };
    struct Case {
        const char* what;
        Picture picture;
    };
    Picture badChecksum = five;
    // The last byte belongs to the checksum, so what it sums over stays as painted.
    badChecksum[kFrameBytes - 1] ^= 1;
    Picture oneByte = five;
    // Byte 1234 of row 500 is plain fill, clear of the row's number and of the checksum.
    oneByte[kFrameStride * 500 + 1234] ^= 0x10;
    Picture halfPlaceholder = mix(placeholder, five, kFrameBytes / 2);
    // Offset 4000 cuts inside row 300, as a row of 1920 BGRA pixels takes 7680 bytes. Five and
    // seven share their fill, so the cut at row 700 shows only in row numbers and checksum, and
    // the one at kFrameBytes - 8 pairs five's rows with seven's checksum.
    const Case cases[] = {
        {"odd and even frame, mid-row", mix(five, six, kFrameStride * 300 + 4000)},
        {"two odd frames, at a row", mix(five, seven, kFrameStride * 700)},
        {"two odd frames, last word only", mix(five, seven, kFrameBytes - 8)},
        {"checksum off by one bit", badChecksum},
        {"one pixel byte changed", oneByte},
        {"placeholder above a frame", halfPlaceholder},
        {"a short sample", Picture(five.begin(), five.end() - 1)},
    };
    for (const Case& c : cases) {
        std::uint64_t number = 0;
        EXPECT_EQ(ClassifySample(c.picture, placeholder, number), SampleKind::Torn) << c.what;
    }
}

}  // namespace
}  // namespace velmora::kest::camera
