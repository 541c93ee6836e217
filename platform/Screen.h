// The display the metafile writers take their reference metrics from. There is no display to ask, so it is a
// fixed virtual screen of 96 dots per inch; tests may put other metrics in its place.
#pragma once

#include <cstdint>

namespace platform {

struct ScreenMetrics {
  int32_t widthPixels;   // horizontal resolution in pixels
  int32_t heightPixels;  // vertical resolution in pixels
  int32_t widthMm;       // width of the visible area in millimetres
  int32_t heightMm;      // height of the visible area in millimetres
};

// 1920 x 1440 pixels on 508 x 381 mm: exactly 96 dots per inch both ways.
constexpr ScreenMetrics kVirtualScreen = {1920, 1440, 508, 381};

// The metrics in force (kVirtualScreen unless replaced).
ScreenMetrics GetScreenMetrics();
// Replaces the metrics for the whole process; values below 1 are refused and leave the metrics unchanged.
bool SetScreenMetrics(const ScreenMetrics& metrics);

}  // namespace platform
