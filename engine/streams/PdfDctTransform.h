// The pixel arithmetic of the DCT decoder: the integer inverse transform of one 8x8 block, clipping, horizontal
// up-sampling by replication and the YCbCr and YCCK colour conversions, each over whole rows.
#pragma once

#include <cstdint>

class PdfDctTransform {
 public:
  // Dequantised coefficients are clamped to this magnitude before the transform: valid 8-bit data never come
  // near it, and with it no intermediate value of the transform can leave 32-bit range.
  static constexpr int kCoefficientLimit = 8191;

  // Zig-zag position to natural (row-major) position.
  static const uint8_t kZigZag[64];

  static int ClampCoefficient(int v) {
    return v < -kCoefficientLimit ? -kCoefficientLimit : v > kCoefficientLimit ? kCoefficientLimit : v;
  }

  // Inverse transform of 64 dequantised coefficients in natural order, each within kCoefficientLimit (left
  // as they are). Writes 8 rows of 8 samples, stride bytes apart.
  static void InverseDct(const int32_t* coefficients, uint8_t* out, int stride);
  // The one sample value of a block whose only non-zero coefficient is the (dequantised) DC value.
  static uint8_t DcOnlySample(int dc);

  // dst[x] = src[x / factor] for x < width.
  static void UpsampleRow(const uint8_t* src, uint8_t* dst, int width, int factor);

  // Interleaves count planes into out: out[x * count + c] = planes[c][x].
  static void InterleaveRow(const uint8_t* const* planes, int count, uint8_t* out, int width);
  // YCbCr rows to interleaved RGB.
  static void YccToRgbRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width);
  // The same with cb and cr at half horizontal resolution (pixel x takes chroma x / 2).
  static void YccHalfToRgbRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width);
  // YCCK rows to interleaved CMYK: the inverted RGB of the first three, black unchanged.
  static void YcckToCmykRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* k, uint8_t* out,
                            int width);
};
