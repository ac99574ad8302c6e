// The moving test picture: colour bars, a box that moves one step a frame, and the frame
// counter and the time of day written in the built-in font.
#pragma once

#include <cstdint>
#include <span>

#include "tools/kest_feed/bitmap_font.h"

namespace velmora::kest::camera {

inline constexpr int kBarCount = 8;
inline constexpr int kBarWidth = 240;
inline constexpr int kBarsHeight = 720;
// The band in which the box moves.
inline constexpr int kBandTop = 720;
inline constexpr int kBandHeight = 120;
inline constexpr int kBoxSize = 120;
inline constexpr int kBoxStep = 8;
inline constexpr int kTextScale = 8;
inline constexpr int kTextLeft = 60;
inline constexpr int kCounterTop = 870;
inline constexpr int kClockTop = 966;
inline constexpr int kCounterDigits = 8;

// 75% bars, left to right: white, yellow, cyan, green, magenta, red, blue, black.
Bgra BarColour(int bar);
// Left edge of the box in frame `frame`.
int BoxLeft(std::uint64_t frame);
// "FRAME 00000123" and "HH:MM:SS.mmm".
void FormatCounter(std::uint64_t frame, char (&text)[24]);
void FormatClock(std::uint32_t millisecondsOfDay, char (&text)[24]);

// Draws the whole 1920x1080 BGRA picture; every pixel is written and opaque.
void DrawTestPattern(std::span<std::uint8_t> picture, std::uint64_t frame,
                     std::uint32_t millisecondsOfDay);

}  // namespace velmora::kest::camera
