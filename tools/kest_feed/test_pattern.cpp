/*
 * Paints the test picture from the frame number and time passed in, keeping no state between
 * calls. The regions cover the frame from top to bottom: 720 rows of bars, 120 of band and 240 of
 * black, 1080 in all. Text from the previous frame is therefore erased before the new text is
 * drawn.
 */
#include "tools/kest_feed/test_pattern.h"

#include <cstdio>

#include "channel/frame_channel_layout.h"

namespace velmora::kest::camera {
namespace {

constexpr Bgra kBand{32, 32, 32, 255};
constexpr Bgra kBox{255, 255, 255, 255};
constexpr Bgra kBlack{0, 0, 0, 255};
constexpr Bgra kText{255, 255, 255, 255};

// Does no clipping: the rectangle must lie inside the frame.
void FillRect(std::span<std::uint8_t> picture, int left, int top, int width, int height,
              Bgra colour) {
    for (int y = top; y < top + height; ++y) {
        std::uint8_t* row = picture.data() + static_cast<std::size_t>(y) * kFrameStride;
        for (int x = left; x < left + width; ++x) {
            std::uint8_t* pixel = row + static_cast<std::size_t>(x) * 4;
            pixel[0] = colour.blue;
            pixel[1] = colour.green;
            pixel[2] = colour.red;
            pixel[3] = colour.alpha;
        }
    }
}

}  // namespace

Bgra BarColour(int bar) {
    static constexpr Bgra kBars[kBarCount] = {
        {191, 191, 191, 255}, {0, 191, 191, 255}, {191, 191, 0, 255}, {0, 191, 0, 255},
        {191, 0, 191, 255},   {0, 0, 191, 255},   {191, 0, 0, 255},   {0, 0, 0, 255},
    };
    // The unsigned cast keeps the index in range even for a negative bar: 9 gives 1 and -1 gives
    // 7.
    return kBars[static_cast<unsigned>(bar) % kBarCount];
}

int BoxLeft(std::uint64_t frame) {
    // (1920 - 120) / 8 + 1 is 226 positions. Frame 225 puts the box at 1800, touching the right
    // edge, and frame 226 returns it to 0.
    constexpr std::uint64_t positions = (kFrameWidth - kBoxSize) / kBoxStep + 1;
    return static_cast<int>(frame % positions) * kBoxStep;
}

void FormatCounter(std::uint64_t frame, char (&text)[24]) {
    // The remainder keeps the number to eight digits, so frame 100000000 shows as 00000000.
    std::snprintf(text, sizeof text, "FRAME %0*llu", kCounterDigits,
                  static_cast<unsigned long long>(frame % 100000000u));
}

void FormatClock(std::uint32_t millisecondsOfDay, char (&text)[24]) {
    // Wraps at 24 hours; 3723004 ms becomes 01:02:03.004.
    const std::uint32_t ms = millisecondsOfDay % 86400000u;
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", ms / 3600000u, ms / 60000u % 60u,
                  ms / 1000u % 60u, ms % 1000u);
}

void DrawTestPattern(std::span<std::uint8_t> picture, std::uint64_t frame,
                     std::uint32_t millisecondsOfDay) {
    if (picture.size() < kFrameBytes)
        return;
    for (int bar = 0; bar < kBarCount; ++bar)
        FillRect(picture, bar * kBarWidth, 0, kBarWidth, kBarsHeight, BarColour(bar));
    FillRect(picture, 0, kBandTop, kFrameWidth, kBandHeight, kBand);
    FillRect(picture, BoxLeft(frame), kBandTop, kBoxSize, kBoxSize, kBox);
    const int textTop = kBandTop + kBandHeight;
    FillRect(picture, 0, textTop, kFrameWidth, kFrameHeight - textTop, kBlack);
    char text[24];
    FormatCounter(frame, text);
    DrawLabel(picture, kTextLeft, kCounterTop, kTextScale, text, kText);
    FormatClock(millisecondsOfDay, text);
    DrawLabel(picture, kTextLeft, kClockTop, kTextScale, text, kText);
}

}  // namespace velmora::kest::camera
