// CMYK to RGB as printed inks look: the colour is interpolated between the measured RGB of the sixteen corners
// of the CMYK cube. The PDF engine's DeviceCMYK and the image codecs' CMYK pictures share it.
#pragma once

namespace cmyk {

// The RGB of each CMYK corner, indexed by c << 3 | m << 2 | y << 1 | k.
inline constexpr double kCorners[16][3] = {
    {1, 1, 1},                 // 0 0 0 0
    {0.1373, 0.1216, 0.1255},  // 0 0 0 1
    {1, 0.949, 0},             // 0 0 1 0
    {0.1098, 0.102, 0},        // 0 0 1 1
    {0.9255, 0, 0.549},        // 0 1 0 0
    {0.1412, 0, 0},            // 0 1 0 1
    {0.9294, 0.1098, 0.1412},  // 0 1 1 0
    {0.1333, 0, 0},            // 0 1 1 1
    {0, 0.6784, 0.9373},       // 1 0 0 0
    {0, 0.0588, 0.1412},       // 1 0 0 1
    {0, 0.651, 0.3137},        // 1 0 1 0
    {0, 0.0745, 0},            // 1 0 1 1
    {0.1804, 0.1922, 0.5725},  // 1 1 0 0
    {0, 0, 0.0078},            // 1 1 0 1
    {0.2118, 0.2119, 0.2235},  // 1 1 1 0
    {0, 0, 0},                 // 1 1 1 1
};

// c, m, y, k in 0..1 to R, G, B in 0..1 (not clamped).
inline void ToRgb(const double x[4], double rgb[3]) {
  rgb[0] = rgb[1] = rgb[2] = 0;
  for (int corner = 0; corner < 16; ++corner) {
    double w = 1;
    for (int i = 0; i < 4; ++i) w *= (corner >> (3 - i)) & 1 ? x[i] : 1 - x[i];
    for (int ch = 0; ch < 3; ++ch) rgb[ch] += w * kCorners[corner][ch];
  }
}

}  // namespace cmyk
