// Box-filter scaling of image masks and images to their device size, and the row flip of flipped images.
//
// Each axis maps a source length S onto a scaled length D with integer steps. Scaling down, scaled position
// c averages the source positions floor(c S / D) .. floor((c + 1) S / D) - 1; scaling up (D >= S), it repeats
// source position floor(((c + 1) S - 1) / D). These closed forms are the running-error (Bresenham) steps in
// which each position's share is p = S / D or p + 1 (down), or a source position fills D / S or D / S + 1
// scaled positions (up), so any window of the scaled picture can be computed on its own. A box of n samples
// summing to s becomes (s x ((k << 32) / n)) >> 32, k = 255 for masks (whose samples count as 0 or 1) and 1
// for images: a box of equal samples v > 0 gives v exactly when n divides k x 2^32, else v - 1 (the average
// is truncated).
#include <algorithm>
#include <cstring>

#include "engine/raster/RasterRenderer.h"

namespace {

// One axis of the scaling: source length s onto scaled length d.
struct ScaleAxis {
  int64_t s;
  int64_t d;
  bool down;  // fewer scaled positions than source positions

  ScaleAxis(int32_t source, int32_t scaled) : s(source), d(scaled), down(scaled < source) {}
  int64_t First(int64_t c) const { return down ? c * s / d : ((c + 1) * s - 1) / d; }
  int64_t Count(int64_t c) const { return down ? (c + 1) * s / d - c * s / d : 1; }
  // The smaller of the (at most two) counts.
  int64_t MinCount() const { return down ? s / d : 1; }
};

// The row callback of either kind, as the scaler calls it.
struct RowFetch {
  RasterImageMaskSource mask = nullptr;
  RasterImageSource image = nullptr;
  void* data = nullptr;
  bool Next(uint8_t* color, uint8_t* alpha) const { return mask ? mask(data, color) : image(data, color, alpha); }
};

// The normaliser of a box of n samples: the average is (sum x factor) >> 32.
inline uint64_t BoxFactor(uint64_t scale, uint64_t n) { return n ? (scale << 32) / n : 0; }

class WindowScaler {
 public:
  WindowScaler(const RowFetch& fetch, int32_t components, bool hasAlpha, bool mask, int32_t w, int32_t h,
               int32_t scaledW, int32_t scaledH, const RasterScaleWindow& window)
      : fetch_(fetch),
        comps_(components),
        hasAlpha_(hasAlpha),
        mask_(mask),
        w_(w),
        h_(h),
        x_(w, scaledW),
        y_(h, scaledH),
        window_(window),
        scale_(mask ? 255 : 1) {}

  std::unique_ptr<RasterBitmap> Run() {
    const int32_t ww = window_.Width(), wh = window_.Height();
    auto out = std::make_unique<RasterBitmap>(ww, wh, 1, comps_ == 3 ? kRgb8 : kMono8, hasAlpha_, true);

    // Columns of the window: where each one's source box starts (relative to the first source column the
    // window needs) and how many columns it holds.
    RasterScratch<int32_t> colFirst(ww);
    RasterScratch<uint8_t> colWide(ww);  // 1 when the box holds MinCount() + 1 columns
    const int64_t sc0 = x_.First(window_.x0);
    const int64_t sc1 = x_.First(window_.x1 - 1) + x_.Count(window_.x1 - 1);
    const int64_t minCount = x_.MinCount();
    for (int32_t c = 0; c < ww; ++c) {
      colFirst[c] = static_cast<int32_t>(x_.First(window_.x0 + c) - sc0);
      colWide[c] = x_.Count(window_.x0 + c) > minCount ? 1 : 0;
    }
    const int32_t span = static_cast<int32_t>(sc1 - sc0);
    usedFirst_ = sc0;
    usedCount_ = span;

    // The source row and, when rows are summed, one sum per needed column and component.
    const int64_t rowBytes = static_cast<int64_t>(w_) * comps_;
    if (rowBytes > 0x7fffffff) throw AllocException();
    RasterScratch<uint8_t> row(static_cast<int32_t>(rowBytes));
    RasterScratch<uint8_t> alphaRow(hasAlpha_ ? w_ : 0);
    const bool sumRows = y_.down;
    RasterScratch<uint64_t> sums(sumRows ? span * comps_ : 0);
    RasterScratch<uint64_t> alphaSums(sumRows && hasAlpha_ ? span : 0);

    const int64_t outStride = out->GetRowSize();
    int64_t prevFirst = -1;
    for (int32_t r = 0; r < wh; ++r) {
      const int64_t first = y_.First(window_.y0 + r);
      const int64_t count = y_.Count(window_.y0 + r);
      uint8_t* outRow = out->GetData() + r * outStride;
      uint8_t* outAlpha = hasAlpha_ ? out->GetAlphaPlane() + static_cast<int64_t>(r) * ww : nullptr;
      if (!sumRows && first == prevFirst) {
        // Scaling up: the same source row as the row above.
        std::memcpy(outRow, outRow - outStride, static_cast<size_t>(ww) * comps_);
        if (outAlpha) std::memcpy(outAlpha, outAlpha - ww, static_cast<size_t>(ww));
        continue;
      }
      SkipRows(first - rowsRead_, row.get(), alphaRow.get());
      prevFirst = first;
      const uint8_t* srcColor = row.get() + sc0 * comps_;
      const uint8_t* srcAlpha = hasAlpha_ ? alphaRow.get() + sc0 : nullptr;
      if (!sumRows) {
        ReadRow(row.get(), alphaRow.get());
        EmitRow(srcColor, comps_, 1, colFirst.get(), colWide.get(), outRow, ww, scale_);
        if (outAlpha) EmitRow(srcAlpha, 1, 1, colFirst.get(), colWide.get(), outAlpha, ww, 1);
        continue;
      }
      std::memset(sums.get(), 0, static_cast<size_t>(span) * comps_ * sizeof(uint64_t));
      if (hasAlpha_) std::memset(alphaSums.get(), 0, static_cast<size_t>(span) * sizeof(uint64_t));
      for (int64_t k = 0; k < count; ++k) {
        if (ended_) {
          // The rest of the box is rows the source never delivered: zeros, which add nothing.
          rowsRead_ += count - k;
          break;
        }
        ReadRow(row.get(), alphaRow.get());
        const int32_t n = span * comps_;
        uint64_t* s = sums.get();
        for (int32_t i = 0; i < n; ++i) s[i] += srcColor[i];
        if (hasAlpha_) {
          uint64_t* a = alphaSums.get();
          for (int32_t i = 0; i < span; ++i) a[i] += srcAlpha[i];
        }
      }
      EmitRow(sums.get(), comps_, static_cast<uint64_t>(count), colFirst.get(), colWide.get(), outRow, ww, scale_);
      if (outAlpha) EmitRow(alphaSums.get(), 1, static_cast<uint64_t>(count), colFirst.get(), colWide.get(), outAlpha,
                            ww, 1);
    }
    return out;
  }

  // Window rows, from the top in source order, whose whole box of source rows was delivered.
  int32_t BackedRows() const {
    const int32_t wh = window_.Height();
    if (!ended_) return wh;
    int32_t r = 0;
    while (r < wh && y_.First(window_.y0 + r) + y_.Count(window_.y0 + r) <= delivered_) ++r;
    return r;
  }

 private:
  // Reads the next source row. Once the source has run out the row holds zeros (only the columns the window
  // uses are cleared: a claimed width need not be backed by memory the data never fill).
  void ReadRow(uint8_t* color, uint8_t* alpha) {
    ++rowsRead_;
    if (ended_) return;
    if (!fetch_.Next(color, alpha)) {
      ended_ = true;
      delivered_ = rowsRead_ - 1;
      std::memset(color + usedFirst_ * comps_, 0, static_cast<size_t>(usedCount_) * comps_);
      if (alpha) std::memset(alpha + usedFirst_, 0, static_cast<size_t>(usedCount_));
      return;
    }
    if (mask_) {
      for (int32_t i = 0; i < w_; ++i) color[i] = color[i] != 0;
    }
  }

  // Passes over n source rows that no window row needs.
  void SkipRows(int64_t n, uint8_t* color, uint8_t* alpha) {
    for (; n > 0; --n) {
      if (ended_) {
        rowsRead_ += n;
        return;
      }
      ReadRow(color, alpha);
    }
  }

  // One output row from per-column values (source bytes, or sums over rowCount rows) of n components.
  template <typename T>
  void EmitRow(const T* src, int32_t n, uint64_t rowCount, const int32_t* colFirst, const uint8_t* colWide,
               uint8_t* out, int32_t ww, uint64_t scale) const {
    const uint64_t minCount = static_cast<uint64_t>(x_.MinCount());
    const uint64_t factor[2] = {BoxFactor(scale, rowCount * minCount), BoxFactor(scale, rowCount * (minCount + 1))};
    if (!x_.down) {
      const uint64_t f = factor[0];
      if (f == (uint64_t{1} << 32)) {
        // Plain copies (images scaled up in both directions).
        for (int32_t c = 0; c < ww; ++c) {
          const T* s = src + static_cast<int64_t>(colFirst[c]) * n;
          for (int32_t i = 0; i < n; ++i) *out++ = static_cast<uint8_t>(s[i]);
        }
        return;
      }
      for (int32_t c = 0; c < ww; ++c) {
        const T* s = src + static_cast<int64_t>(colFirst[c]) * n;
        for (int32_t i = 0; i < n; ++i) *out++ = static_cast<uint8_t>((static_cast<uint64_t>(s[i]) * f) >> 32);
      }
      return;
    }
    for (int32_t c = 0; c < ww; ++c) {
      const int64_t count = static_cast<int64_t>(minCount) + colWide[c];
      const uint64_t f = factor[colWide[c]];
      const T* s = src + static_cast<int64_t>(colFirst[c]) * n;
      for (int32_t i = 0; i < n; ++i) {
        uint64_t sum = 0;
        for (int64_t k = 0; k < count; ++k) sum += s[k * n + i];
        *out++ = static_cast<uint8_t>((sum * f) >> 32);
      }
    }
  }

  RowFetch fetch_;
  int32_t comps_;
  bool hasAlpha_;
  bool mask_;
  int32_t w_, h_;
  ScaleAxis x_, y_;
  RasterScaleWindow window_;
  uint64_t scale_;
  int64_t rowsRead_ = 0;
  int64_t delivered_ = 0;  // source rows delivered before the source ran out
  bool ended_ = false;
  int64_t usedFirst_ = 0, usedCount_ = 0;  // the source columns the window uses
};

// The window cut to the scaled size; an empty one when nothing remains.
RasterScaleWindow CutWindow(const RasterScaleWindow& window, int32_t scaledW, int32_t scaledH) {
  RasterScaleWindow w;
  w.x0 = std::max(window.x0, 0);
  w.y0 = std::max(window.y0, 0);
  w.x1 = std::min(window.x1, scaledW);
  w.y1 = std::min(window.y1, scaledH);
  return w;
}

}  // namespace

std::unique_ptr<RasterBitmap> RasterRenderer::ScaleMask(RasterImageMaskSource source, void* data, int32_t w,
                                                        int32_t h, int32_t scaledW, int32_t scaledH,
                                                        const RasterScaleWindow& window) {
  const RasterScaleWindow cut = CutWindow(window, scaledW, scaledH);
  if (w <= 0 || h <= 0 || cut.IsEmpty()) return nullptr;
  RowFetch fetch;
  fetch.mask = source;
  fetch.data = data;
  return WindowScaler(fetch, 1, false, true, w, h, scaledW, scaledH, cut).Run();
}

std::unique_ptr<RasterBitmap> RasterRenderer::ScaleImage(RasterImageSource source, void* data, int32_t components,
                                                         bool hasAlpha, int32_t w, int32_t h, int32_t scaledW,
                                                         int32_t scaledH, const RasterScaleWindow& window,
                                                         int32_t* backedRows) {
  if (backedRows) *backedRows = 0;
  const RasterScaleWindow cut = CutWindow(window, scaledW, scaledH);
  if (w <= 0 || h <= 0 || cut.IsEmpty() || (components != 1 && components != 3)) return nullptr;
  RowFetch fetch;
  fetch.image = source;
  fetch.data = data;
  WindowScaler scaler(fetch, components, hasAlpha, false, w, h, scaledW, scaledH, cut);
  std::unique_ptr<RasterBitmap> out = scaler.Run();
  if (backedRows) *backedRows = scaler.BackedRows();
  return out;
}

void RasterRenderer::FlipRowsVertically(RasterBitmap* bitmap, int32_t width, int32_t height, int32_t components) {
  const size_t rowBytes = static_cast<size_t>(width) * components;
  const int64_t stride = bitmap->GetRowSize();
  RasterScratch<uint8_t> tmp(static_cast<int32_t>(std::max<size_t>(rowBytes, static_cast<size_t>(width))));
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = bitmap->GetData() + top * stride;
    uint8_t* b = bitmap->GetData() + bottom * stride;
    std::memcpy(tmp.get(), a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, tmp.get(), rowBytes);
  }
  if (uint8_t* alpha = bitmap->GetAlphaPlane()) {
    const int64_t aStride = bitmap->GetWidth();
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
      uint8_t* a = alpha + top * aStride;
      uint8_t* b = alpha + bottom * aStride;
      std::memcpy(tmp.get(), a, static_cast<size_t>(width));
      std::memcpy(a, b, static_cast<size_t>(width));
      std::memcpy(b, tmp.get(), static_cast<size_t>(width));
    }
  }
}
