/*
 * Blend-mode functions over one pixel: each takes source and backdrop components and writes the
 * blended components for the format. Separable modes apply one integer formula to each of the one
 * or three components. Hue, Saturation, Color and Luminosity combine one colour's saturation or
 * luminosity with the other's through SetSaturation, SetLuminance and BlendClipColor, and on gray
 * formats pass one input through. kRasterBlendFunctions indexes them all by mode number.
 */
#include "engine/raster/RasterBlend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

template <typename Op>
void Separable(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format, Op op) {
  const int32_t n = RasterComponentCount(format);
  for (int32_t i = 0; i < n; ++i) blend[i] = static_cast<uint8_t>(op(src[i], dest[i]));
}

int32_t Clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

int32_t Saturation(int32_t r, int32_t g, int32_t b) {
  return std::max({r, g, b}) - std::min({r, g, b});
}

void SetLuminance(int32_t r, int32_t g, int32_t b, int32_t lum, uint8_t out[3]) {
  // Shifts all three components by one amount so their luminance becomes lum, then pulls an
  // out-of-range result back.
  const int32_t delta = lum - BlendLuminance(r, g, b);
  BlendClipColor(r + delta, g + delta, b + delta, out);
}

// Scales the components to saturation sat keeping their order; the tie rules decide which component is
// smallest, middle and largest.
void SetSaturation(int32_t* r, int32_t* g, int32_t* b, int32_t sat) {
  int32_t *mn, *mid, *mx;
  // Ordering example: r = 200, g = 100, b = 50 takes the last branch (mn = b, mid = g, mx = r),
  // and sat 60 gives r = 60, g = (100 - 50) x 60 / 150 = 20, b = 0.
  if (*r < *g) {
    mn = r;
    mid = g;
  } else {
    mn = g;
    mid = r;
  }
  if (*b > *mid) {
    mx = b;
  } else if (*b > *mn) {
    mx = mid;
    mid = b;
  } else {
    mx = mid;
    mid = mn;
    mn = b;
  }
  // Equal components have no hue to scale, so all three become 0.
  if (*mx > *mn) {
    *mid = (*mid - *mn) * sat / (*mx - *mn);
    *mx = sat;
  } else {
    *mid = *mx = 0;
  }
  *mn = 0;
}

}  // namespace

int32_t BlendLuminance(int32_t r, int32_t g, int32_t b) {
  // Weights 0.3, 0.59, 0.11 in double, truncated toward zero; e.g. (255, 0, 0) gives 76.
  return static_cast<int32_t>(0.11 * b + 0.59 * g + 0.3 * r);
}

void BlendClipColor(int32_t r, int32_t g, int32_t b, uint8_t out[3]) {
  const int32_t l = BlendLuminance(r, g, b);
  const int32_t n = std::min({r, g, b});
  const int32_t x = std::max({r, g, b});
  int32_t c[3] = {r, g, b};
  // Scales every component toward l by one factor so the smallest lands on 0, or the largest on
  // 255; e.g. (-20, 100, 100) has l = 64 and becomes (0, 91, 91).
  if (n < 0) {
    // With all components equal the luminance can truncate onto the smallest one: nothing to scale.
    if (l - n > 0) {
      for (int32_t& v : c) v = l + (v - l) * l / (l - n);
    }
  } else if (x > 255) {
    // Gray levels pushed just above 255 reach x - l = 0 the same way.
    if (x - l > 0) {
      for (int32_t& v : c) v = l + (v - l) * (255 - l) / (x - l);
    }
  }
  for (int32_t i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(Clamp255(c[i]));
}

void BlendMultiply(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format) {
  // e.g. s = 128, d = 200 gives 25600 / 255 = 100.
  Separable(src, dest, blend, format, [](int32_t s, int32_t d) { return s * d / 255; });
}

void BlendScreen(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format) {
  Separable(src, dest, blend, format, [](int32_t s, int32_t d) { return s + d - s * d / 255; });
}

namespace {

int32_t HardLightOf(int32_t s, int32_t d) {
  // A source of 128 or more screens with twice its distance from white, a lower one multiplies by
  // twice the source; e.g. s = 200, d = 100 gives 255 - 17050 / 255 = 189.
  return s >= 128 ? 255 - 2 * (255 - s) * (255 - d) / 255 : 2 * s * d / 255;
}

}  // namespace

void BlendOverlay(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format) {
  // Overlay is HardLight with source and backdrop exchanged.
  Separable(src, dest, blend, format, [](int32_t s, int32_t d) { return HardLightOf(d, s); });
}

void BlendDarken(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format) {
  Separable(src, dest, blend, format, [](int32_t s, int32_t d) { return std::min(s, d); });
}

void BlendLighten(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format) {
  Separable(src, dest, blend, format, [](int32_t s, int32_t d) { return std::max(s, d); });
}

void BlendColorDodge(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format) {
  // A black backdrop stays black and a white one white below: each result is continuous in the source.
  Separable(src, dest, blend, format, [](int32_t s, int32_t d) {
    if (d == 0) return 0;
    // e.g. s = 128, d = 100 gives 25500 / 127 = 200; s = 255 has its own case because 255 - s
    // would be 0.
    return s == 255 ? 255 : std::min(255, d * 255 / (255 - s));
  });
}

void BlendColorBurn(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format) {
  Separable(src, dest, blend, format, [](int32_t s, int32_t d) {
    if (d == 255) return 255;
    if (s == 0) return 0;
    // e.g. s = 100, d = 200 gives x = 140 and a result of 115; an x above 255 means the burn
    // reaches black.
    const int32_t x = 255 * (255 - d) / s;
    return x > 255 ? 0 : 255 - x;
  });
}

void BlendHardLight(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format) {
  Separable(src, dest, blend, format, HardLightOf);
}

void BlendSoftLight(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format) {
  Separable(src, dest, blend, format, [](int32_t s, int32_t d) {
    if (s < 128) return d - (255 - 2 * s) * d * (255 - d) / 65025;
    // x is the curve the source lightens toward, in 0..255: a cubic for d below 64, from there
    // sqrt(255 d), which equals 255 sqrt(d / 255).
    const int32_t x = d < 64 ? ((16 * d - 3060) * d / 255 + 1020) * d / 255
                             : static_cast<int32_t>(std::sqrt(255.0 * d));
    return d + (2 * s - 255) * (x - d) / 255;
  });
}

void BlendDifference(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format) {
  Separable(src, dest, blend, format, [](int32_t s, int32_t d) { return std::abs(s - d); });
}

void BlendExclusion(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format) {
  Separable(src, dest, blend, format, [](int32_t s, int32_t d) { return s + d - 2 * s * d / 255; });
}

void BlendHue(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format) {
  // One component carries no hue or saturation, so the backdrop passes unchanged.
  if (RasterComponentCount(format) == 1) {
    blend[0] = dest[0];
    return;
  }
  int32_t r = src[0], g = src[1], b = src[2];
  // Source hue, backdrop saturation and backdrop luminosity.
  SetSaturation(&r, &g, &b, Saturation(dest[0], dest[1], dest[2]));
  SetLuminance(r, g, b, BlendLuminance(dest[0], dest[1], dest[2]), blend);
}

void BlendSaturation(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format) {
  if (RasterComponentCount(format) == 1) {
    blend[0] = dest[0];
    return;
  }
  int32_t r = dest[0], g = dest[1], b = dest[2];
  // Backdrop hue and luminosity with the source's saturation.
  SetSaturation(&r, &g, &b, Saturation(src[0], src[1], src[2]));
  SetLuminance(r, g, b, BlendLuminance(dest[0], dest[1], dest[2]), blend);
}

void BlendColor(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format) {
  if (RasterComponentCount(format) == 1) {
    blend[0] = dest[0];
    return;
  }
  SetLuminance(src[0], src[1], src[2], BlendLuminance(dest[0], dest[1], dest[2]), blend);
}

void BlendLuminosity(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format) {
  if (RasterComponentCount(format) == 1) {
    // Gray Luminosity takes the source's level, the one non-separable mode whose gray result is
    // not the backdrop.
    blend[0] = src[0];
    return;
  }
  SetLuminance(dest[0], dest[1], dest[2], BlendLuminance(src[0], src[1], src[2]), blend);
}

// Entry 0 is null; entries 1 to 11 are the separable modes, then Hue, Saturation, Color and
// Luminosity at 12 to 15.
const RasterBlendFunction kRasterBlendFunctions[16] = {
    nullptr,        BlendMultiply,   BlendScreen,     BlendOverlay,   BlendDarken,     BlendLighten,
    BlendColorDodge, BlendColorBurn, BlendHardLight,  BlendSoftLight, BlendDifference, BlendExclusion,
    BlendHue,       BlendSaturation, BlendColor,      BlendLuminosity,
};
