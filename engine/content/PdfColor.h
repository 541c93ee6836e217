// Colour values shared by the whole engine: 16.16 fixed-point components (1.0 = 65536) and a colour of up
// to 32 of them, the largest component count of any colour space.
#pragma once

#include <cstdint>

#include "engine/content/PdfNumbers.h"

typedef int32_t PdfColorComponent;

constexpr int kPdfMaxColorComponents = 32;
constexpr PdfColorComponent kPdfColorOne = 65536;

struct PdfColor {
  PdfColorComponent c[kPdfMaxColorComponents] = {};
};

// d × 65536 truncated toward zero, unclamped (saturating at the int32 range, NaN giving 0).
inline PdfColorComponent PdfColorComponentFromDouble(double d) { return SaturateToInt32(d * 65536.0); }

inline double PdfColorComponentToDouble(PdfColorComponent c) { return c / 65536.0; }

// Limits a component to 0..65536.
inline PdfColorComponent ClampColorComponent(int64_t c) {
  return c < 0 ? 0 : (c > kPdfColorOne ? kPdfColorOne : static_cast<PdfColorComponent>(c));
}

// Rounds (add 0.5, truncate toward zero) and limits to 0..65536; NaN gives 0.
inline PdfColorComponent RoundClampColorComponent(double d) {
  if (!(d > 0.0)) return 0;
  if (d >= 65536.0) return kPdfColorOne;
  return static_cast<PdfColorComponent>(d + 0.5);
}

// Truncates toward zero and limits to 0..65536; NaN gives 0.
inline PdfColorComponent TruncateClampColorComponent(double d) {
  if (!(d > 0.0)) return 0;
  if (d >= 65536.0) return kPdfColorOne;
  return static_cast<PdfColorComponent>(d);
}
