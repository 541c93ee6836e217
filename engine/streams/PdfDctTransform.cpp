#include "engine/streams/PdfDctTransform.h"

#include <cstring>

namespace {

// 4096 times sqrt(2), sqrt(2) / 2, cos(3 pi / 8), sin(3 pi / 8), cos(3 pi / 16), sin(3 pi / 16), cos(pi / 16),
// sin(pi / 16), rounded.
constexpr int kSqrt2 = 5793;
constexpr int kHalfSqrt2 = 2896;
constexpr int kC6 = 1567;
constexpr int kS6 = 3784;
constexpr int kC3 = 3406;
constexpr int kS3 = 2276;
constexpr int kC1 = 4017;
constexpr int kS1 = 799;

uint8_t ClampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Built at compile time, so that every thread sees the finished tables.
struct ColourTables {
  uint8_t clip[768];
  int32_t crRed[256];
  int32_t cbBlue[256];
  int32_t cbGreen[256];  // includes the rounding half
  int32_t crGreen[256];
  constexpr ColourTables() : clip(), crRed(), cbBlue(), cbGreen(), crGreen() {
    for (int i = 0; i < 768; ++i) clip[i] = static_cast<uint8_t>(i < 256 ? 0 : i > 511 ? 255 : i - 256);
    // Y * 65536 is a multiple of 65536, so (Y * 65536 + k) >> 16 is Y + (k >> 16): the chroma terms can be
    // shifted apart from Y. Green's two terms are shifted together.
    for (int i = 0; i < 256; ++i) {
      const int c = i - 128;
      crRed[i] = (91881 * c + 32768) >> 16;
      cbBlue[i] = (116130 * c + 32768) >> 16;
      cbGreen[i] = -22553 * c + 32768;
      crGreen[i] = -46802 * c;
    }
  }
};
constexpr ColourTables kTables;

// Every converted value, Y + a chroma term, stays inside the clip table.
constexpr bool TermsFitClipTable() {
  for (int cb = 0; cb < 256; ++cb) {
    for (int cr = 0; cr < 256; ++cr) {
      const int terms[3] = {kTables.crRed[cr], (kTables.cbGreen[cb] + kTables.crGreen[cr]) >> 16,
                            kTables.cbBlue[cb]};
      for (int t : terms) {
        if (t < -256 || t + 255 > 511) return false;
      }
    }
  }
  return true;
}
static_assert(TermsFitClipTable());

const uint8_t* const kClip = kTables.clip + 256;

struct Rgb {
  uint8_t r, g, b;
};

Rgb Convert(int y, int cb, int cr) {
  return {kClip[y + kTables.crRed[cr]], kClip[y + ((kTables.cbGreen[cb] + kTables.crGreen[cr]) >> 16)],
          kClip[y + kTables.cbBlue[cb]]};
}

}  // namespace

const uint8_t PdfDctTransform::kZigZag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {

// The eight-point inverse transform shared by both passes. kShift is the precision of the even-part constants
// on entry and of the first rotation (8 for rows, 12 for columns); kOddScale lifts the rows' plain odd
// inputs to the precision of the others. Every rounding is part of the result.
template <int kShift, int kOddScale>
inline void EightPoints(int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5, int32_t p6,
                        int32_t p7, int32_t* r) {
  constexpr int32_t kRound = 1 << (kShift - 1);
  int32_t e0 = (kSqrt2 * p0 + kRound) >> kShift;
  int32_t e1 = (kSqrt2 * p4 + kRound) >> kShift;
  int32_t e2 = p2;
  int32_t e3 = p6;
  int32_t e4 = (kHalfSqrt2 * (p1 - p7) + kRound) >> kShift;
  int32_t e7 = (kHalfSqrt2 * (p1 + p7) + kRound) >> kShift;
  int32_t e5 = p3 * kOddScale;
  int32_t e6 = p5 * kOddScale;
  int32_t t = (e0 - e1 + 1) >> 1;
  e0 = (e0 + e1 + 1) >> 1;
  e1 = t;
  t = (e2 * kS6 + e3 * kC6 + kRound) >> kShift;
  e2 = (e2 * kC6 - e3 * kS6 + kRound) >> kShift;
  e3 = t;
  t = (e4 - e6 + 1) >> 1;
  e4 = (e4 + e6 + 1) >> 1;
  e6 = t;
  t = (e7 + e5 + 1) >> 1;
  e5 = (e7 - e5 + 1) >> 1;
  e7 = t;
  t = (e0 - e3 + 1) >> 1;
  e0 = (e0 + e3 + 1) >> 1;
  e3 = t;
  t = (e1 - e2 + 1) >> 1;
  e1 = (e1 + e2 + 1) >> 1;
  e2 = t;
  t = (e4 * kS3 + e7 * kC3 + 2048) >> 12;
  e4 = (e4 * kC3 - e7 * kS3 + 2048) >> 12;
  e7 = t;
  t = (e5 * kS1 + e6 * kC1 + 2048) >> 12;
  e5 = (e5 * kC1 - e6 * kS1 + 2048) >> 12;
  e6 = t;
  r[0] = e0 + e7;
  r[1] = e1 + e6;
  r[2] = e2 + e5;
  r[3] = e3 + e4;
  r[4] = e3 - e4;
  r[5] = e2 - e5;
  r[6] = e1 - e6;
  r[7] = e0 - e7;
}

}  // namespace

void PdfDctTransform::InverseDct(const int32_t* coefficients, uint8_t* out, int stride) {
  // Rows: results carry four extra bits of precision into the column pass.
  int32_t block[64];
  for (int r = 0; r < 8; ++r) {
    const int32_t* in = coefficients + r * 8;
    int32_t* p = block + r * 8;
    if ((in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7]) == 0) {
      const int32_t v = (kSqrt2 * in[0] + 512) >> 10;
      for (int i = 0; i < 8; ++i) p[i] = v;
      continue;
    }
    EightPoints<8, 16>(in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], p);
  }
  // Columns, then back to sample range: the results are 16 times the level-shifted sample.
  for (int x = 0; x < 8; ++x) {
    const int32_t* p = block + x;
    uint8_t* o = out + x;
    if ((p[8] | p[16] | p[24] | p[32] | p[40] | p[48] | p[56]) == 0) {
      const uint8_t s = ClampByte(((((kSqrt2 * p[0] + 8192) >> 14) + 8) >> 4) + 128);
      for (int y = 0; y < 8; ++y) o[y * stride] = s;
      continue;
    }
    int32_t r[8];
    EightPoints<12, 1>(p[0], p[8], p[16], p[24], p[32], p[40], p[48], p[56], r);
    for (int y = 0; y < 8; ++y) o[y * stride] = ClampByte(((r[y] + 8) >> 4) + 128);
  }
}

uint8_t PdfDctTransform::DcOnlySample(int dc) {
  const int row = (kSqrt2 * dc + 512) >> 10;
  return ClampByte(((((kSqrt2 * row + 8192) >> 14) + 8) >> 4) + 128);
}

void PdfDctTransform::UpsampleRow(const uint8_t* src, uint8_t* dst, int width, int factor) {
  if (factor == 1) {
    std::memcpy(dst, src, width);
  } else if (factor == 2) {
    int x = 0;
    for (; x + 1 < width; x += 2) dst[x] = dst[x + 1] = src[x >> 1];
    if (x < width) dst[x] = src[x >> 1];
  } else {
    for (int x = 0; x < width; ++x) dst[x] = src[x / factor];
  }
}

void PdfDctTransform::InterleaveRow(const uint8_t* const* planes, int count, uint8_t* out, int width) {
  for (int c = 0; c < count; ++c) {
    const uint8_t* p = planes[c];
    uint8_t* o = out + c;
    for (int x = 0; x < width; ++x) o[x * count] = p[x];
  }
}

void PdfDctTransform::YccToRgbRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width) {
  for (int x = 0; x < width; ++x, out += 3) {
    const Rgb c = Convert(y[x], cb[x], cr[x]);
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
  }
}

void PdfDctTransform::YccHalfToRgbRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out,
                                      int width) {
  for (int x = 0; x < width; x += 2, out += 6) {
    const int r = kTables.crRed[cr[x >> 1]];
    const int g = (kTables.cbGreen[cb[x >> 1]] + kTables.crGreen[cr[x >> 1]]) >> 16;
    const int b = kTables.cbBlue[cb[x >> 1]];
    out[0] = kClip[y[x] + r];
    out[1] = kClip[y[x] + g];
    out[2] = kClip[y[x] + b];
    if (x + 1 < width) {
      out[3] = kClip[y[x + 1] + r];
      out[4] = kClip[y[x + 1] + g];
      out[5] = kClip[y[x + 1] + b];
    }
  }
}

void PdfDctTransform::YcckToCmykRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* k,
                                    uint8_t* out, int width) {
  for (int x = 0; x < width; ++x, out += 4) {
    const Rgb c = Convert(y[x], cb[x], cr[x]);
    out[0] = static_cast<uint8_t>(255 - c.r);
    out[1] = static_cast<uint8_t>(255 - c.g);
    out[2] = static_cast<uint8_t>(255 - c.b);
    out[3] = k[x];
  }
}
