#include "engine/streams/PdfJpxTransform.h"

namespace {

using jpxtransform::WrapAdd;
using jpxtransform::WrapSub;

// Samples of extension on each side of a line: the 9-7 lifting reaches four places out.
constexpr int kExtension = 4;
// Columns transformed together, so that the column pass walks memory a row at a time.
constexpr int kColumnBatch = 8;

// Index of position i (which may lie outside 0..n-1) under whole-sample symmetric extension.
inline int Mirror(int i, int n) {
  if (n == 1) return 0;
  const int period = 2 * (n - 1);
  i %= period;
  if (i < 0) i += period;
  return i < n ? i : period - i;
}

// Interleaves low (first half) and high samples of src into line[kExtension ..], extends both ends and runs the
// lifting steps. `even`: the first position is a low-pass one. lanes values per position (column batches).
template <typename T, typename Lift>
void Synthesise(T* line, int n, int lanes, bool even, Lift lift) {
  T* x = line + kExtension * lanes;
  for (int i = 1; i <= kExtension; ++i) {
    const int left = Mirror(-i, n);
    const int right = Mirror(n - 1 + i, n);
    for (int l = 0; l < lanes; ++l) {
      x[-i * lanes + l] = x[left * lanes + l];
      x[(n - 1 + i) * lanes + l] = x[right * lanes + l];
    }
  }
  lift(x, n, lanes, even ? 0 : 1);
}

// Positions -kExtension .. n + kExtension - 1; `lowParity`: parity (0 or 1) of the low-pass positions. A damaged
// codestream's coefficients can pass the int range after a few levels; the sums wrap there instead.
void Lift53(int32_t* x, int n, int lanes, int lowParity) {
  // Low-pass (even) samples first, then high-pass (odd) ones, over every position the next step needs.
  for (int i = -kExtension + 1; i < n + kExtension - 1; ++i) {
    if (((i & 1) ^ lowParity) != 0) continue;
    int32_t* c = x + i * lanes;
    for (int l = 0; l < lanes; ++l) c[l] = WrapSub(c[l], WrapAdd(c[l - lanes], c[l + lanes], 2) >> 2);
  }
  for (int i = -kExtension + 2; i < n + kExtension - 2; ++i) {
    if (((i & 1) ^ lowParity) == 0) continue;
    int32_t* c = x + i * lanes;
    for (int l = 0; l < lanes; ++l) c[l] = WrapAdd(c[l], WrapAdd(c[l - lanes], c[l + lanes]) >> 1);
  }
}

template <typename T>
void Lift97(T* x, int n, int lanes, int lowParity) {
  constexpr float kK = 1.230174104914001f;
  constexpr float kAlpha = -1.586134342059924f;
  constexpr float kBeta = -0.052980118572961f;
  constexpr float kGamma = 0.882911075530934f;
  constexpr float kDelta = 0.443506852043971f;
  for (int i = -kExtension; i < n + kExtension; ++i) {
    const float scale = (((i & 1) ^ lowParity) == 0) ? kK : 1.0f / kK;
    T* c = x + i * lanes;
    for (int l = 0; l < lanes; ++l) c[l] *= scale;
  }
  auto step = [&](int parity, float factor, int margin) {
    for (int i = -kExtension + margin; i < n + kExtension - margin; ++i) {
      if (((i & 1) ^ lowParity) != parity) continue;
      T* c = x + i * lanes;
      for (int l = 0; l < lanes; ++l) c[l] -= factor * (c[l - lanes] + c[l + lanes]);
    }
  };
  step(0, kDelta, 1);
  step(1, kGamma, 2);
  step(0, kBeta, 3);
  step(1, kAlpha, 4);
}

template <typename T>
void InverseLevel(T* data, int stride, int width, int height, int lowWidth, int lowHeight, bool xEven,
                  bool yEven, JpxVector<T>* line, void (*lift)(T*, int, int, int)) {
  const int longest = width > height ? width : height;
  const size_t need = static_cast<size_t>(longest + 2 * kExtension) * kColumnBatch;
  if (line->size() < need) line->resize(need);
  T* buf = line->data();
  T* x = buf + kExtension;
  // Rows.
  if (width == 1) {
    if (!xEven) {
      for (int y = 0; y < height; ++y) data[y * stride] /= 2;
    }
  } else if (width > 1) {
    const int lowStart = xEven ? 0 : 1;
    for (int y = 0; y < height; ++y) {
      T* row = data + static_cast<size_t>(y) * stride;
      for (int i = 0; i < lowWidth; ++i) x[lowStart + 2 * i] = row[i];
      for (int i = 0; i < width - lowWidth; ++i) x[1 - lowStart + 2 * i] = row[lowWidth + i];
      Synthesise(buf, width, 1, xEven, lift);
      for (int i = 0; i < width; ++i) row[i] = x[i];
    }
  }
  // Columns, in batches.
  if (height == 1) {
    if (!yEven) {
      for (int c = 0; c < width; ++c) data[c] /= 2;
    }
    return;
  }
  if (height < 1) return;
  const int lowStart = yEven ? 0 : 1;
  for (int c0 = 0; c0 < width; c0 += kColumnBatch) {
    const int lanes = width - c0 < kColumnBatch ? width - c0 : kColumnBatch;
    T* xb = buf + kExtension * lanes;
    for (int i = 0; i < height; ++i) {
      const int pos = i < lowHeight ? lowStart + 2 * i : 1 - lowStart + 2 * (i - lowHeight);
      const T* src = data + static_cast<size_t>(i) * stride + c0;
      for (int l = 0; l < lanes; ++l) xb[pos * lanes + l] = src[l];
    }
    Synthesise(buf, height, lanes, yEven, lift);
    for (int i = 0; i < height; ++i) {
      T* dst = data + static_cast<size_t>(i) * stride + c0;
      for (int l = 0; l < lanes; ++l) dst[l] = xb[i * lanes + l];
    }
  }
}

}  // namespace

namespace jpxtransform {

void InverseLevel53(int32_t* data, int stride, int width, int height, int lowWidth, int lowHeight, bool xEven,
                    bool yEven, JpxVector<int32_t>* line) {
  InverseLevel<int32_t>(data, stride, width, height, lowWidth, lowHeight, xEven, yEven, line, Lift53);
}

void InverseLevel97(float* data, int stride, int width, int height, int lowWidth, int lowHeight, bool xEven,
                    bool yEven, JpxVector<float>* line) {
  InverseLevel<float>(data, stride, width, height, lowWidth, lowHeight, xEven, yEven, line, Lift97<float>);
}

}  // namespace jpxtransform
