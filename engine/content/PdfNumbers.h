// Conversions from input-derived doubles to integers. A C++ cast of NaN or of a value outside the target
// range is undefined behaviour, and PDF numbers come straight from hostile files, so every such conversion
// in the content code goes through these saturating forms.
#pragma once

#include <cmath>
#include <cstdint>

// Truncates toward zero; NaN gives 0, values beyond the int32 range give its nearest end.
inline int32_t SaturateToInt32(double d) {
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// Rounds half up (add 0.5, truncate toward zero), saturating like SaturateToInt32.
inline int32_t RoundToInt32(double d) { return SaturateToInt32(d + 0.5); }

// x clamped to [lo, hi]; NaN gives lo.
inline double ClampDouble(double x, double lo, double hi) {
  if (!(x >= lo)) return lo;
  if (x > hi) return hi;
  return x;
}

// a / b with a zero divisor giving `ifZero` (IEEE would give an infinity, which the standard leaves undefined).
inline double SafeDivide(double a, double b, double ifZero) { return b == 0.0 ? ifZero : a / b; }
