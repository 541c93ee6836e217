// Whole-bitmap operations: compositing a group or tile bitmap through the pipe, flattening the bitmap onto
// a background colour by its alpha plane, and copying a backdrop in without blending.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/raster/RasterPipe.h"
#include "engine/raster/RasterRenderer.h"

namespace {

// Cuts a copy of w x h pixels from (sx, sy) of a bitmap of size sw x sh to (dx, dy) of one of size dw x dh
// down to the part that lies inside both. False when nothing is left.
bool ClampToBoth(int64_t* sx, int64_t* sy, int64_t* dx, int64_t* dy, int64_t* w, int64_t* h, int64_t sw,
                 int64_t sh, int64_t dw, int64_t dh) {
  auto cut = [](int64_t* s, int64_t* d, int64_t* len, int64_t sLimit, int64_t dLimit) {
    const int64_t skip = std::max<int64_t>({0, -*s, -*d});
    *s += skip;
    *d += skip;
    *len -= skip;
    *len = std::min({*len, sLimit - *s, dLimit - *d});
    return *len > 0;
  };
  return cut(sx, dx, w, sw, dw) && cut(sy, dy, h, sh, dh);
}

}  // namespace

RasterError RasterRenderer::Composite(RasterBitmap* source, int32_t xSrc, int32_t ySrc, int32_t xDest,
                                      int32_t yDest, int32_t w, int32_t h, bool noClip, bool nonIsolated) {
  if (source->GetFormat() != bitmap_->GetFormat()) return kRasterModeMismatch;
  const uint8_t inputAlpha = RasterAlphaByte(state_->fillAlpha);
  // Callers mean rectangles inside both bitmaps; whatever they pass, only that part is touched.
  int64_t sx = xSrc, sy = ySrc, dx = xDest, dy = yDest, cw = w, ch = h;
  if (!source->HasRows() || !bitmap_->HasRows() ||
      !ClampToBoth(&sx, &sy, &dx, &dy, &cw, &ch, source->GetWidth(), source->GetHeight(), bitmap_->GetWidth(),
                   bitmap_->GetHeight())) {
    return kRasterOk;
  }
  const uint8_t* srcAlpha = source->GetAlphaPlane();
  RasterClip* clip = state_->GetClip();
  const int32_t x0 = static_cast<int32_t>(dx), x1 = static_cast<int32_t>(dx + cw - 1);
  const RasterClipResult whole =
      noClip ? kClipAllInside : clip->TestRect(x0, static_cast<int32_t>(dy), x1, static_cast<int32_t>(dy + ch - 1));
  if (whole == kClipAllOutside) return kRasterOk;
  const RasterPixelFormat format = source->GetFormat();
  uint8_t pixel[4] = {0, 0, 0, 0};
  RasterPipe pipe;
  PipeInit(&pipe, x0, static_cast<int32_t>(dy), nullptr, pixel, inputAlpha, srcAlpha != nullptr, nonIsolated);
  const RasterPipeStep run = pipe.run;
  for (int64_t r = 0; r < ch; ++r) {
    const int32_t y = static_cast<int32_t>(dy + r);
    const RasterClipResult rowResult = whole == kClipAllInside ? kClipAllInside : clip->TestSpan(x0, x1, y);
    if (rowResult == kClipAllOutside) continue;
    const bool test = rowResult != kClipAllInside;
    const uint8_t* alpha = srcAlpha ? srcAlpha + (sy + r) * source->GetWidth() + sx : nullptr;
    const uint8_t* row = source->GetData() + (sy + r) * source->GetRowSize();
    int32_t first = -1, last = -1;
    bool placed = false;  // whether the pipe stands at column c
    for (int64_t c = 0; c < cw; ++c) {
      // Pixels the group never painted change nothing: runs of them are stepped over eight at a time.
      if (alpha && alpha[c] == 0) {
        while (c + 8 < cw) {
          uint64_t word;
          std::memcpy(&word, alpha + c + 1, sizeof word);
          if (word) break;
          c += 8;
        }
        placed = false;
        continue;
      }
      const int32_t x = static_cast<int32_t>(dx + c);
      if (test && !clip->Contains(x, y)) {
        placed = false;
        continue;
      }
      if (!placed) PipeSetPosition(&pipe, x, y);
      placed = true;
      const int64_t xs = sx + c;
      switch (format) {
        case kMono1:
          pixel[0] = (row[xs >> 3] & (0x80 >> (xs & 7))) ? 255 : 0;
          break;
        case kMono8:
          pixel[0] = row[xs];
          break;
        case kRgb8:
          std::memcpy(pixel, row + 3 * xs, 3);
          break;
        case kBgr8:
          pixel[0] = row[3 * xs + 2];
          pixel[1] = row[3 * xs + 1];
          pixel[2] = row[3 * xs];
          break;
      }
      if (alpha) pipe.shape = alpha[c];
      (this->*run)(&pipe);
      if (first < 0) first = x;
      last = x;
    }
    if (!noClip) ExtendModifiedSpan(first, last, y);
  }
  if (noClip) ExtendModifiedRect(x0, static_cast<int32_t>(dy), x1, static_cast<int32_t>(dy + ch - 1));
  return kRasterOk;
}

void RasterRenderer::CompositeBackground(const uint8_t color[3]) {
  Flatten(color, 0, 0, bitmap_->GetWidth() - 1, bitmap_->GetHeight() - 1, false, nullptr);
}

void RasterRenderer::CompositeBackground(const uint8_t color[3], int32_t xMin, int32_t yMin, int32_t xMax,
                                         int32_t yMax) {
  Flatten(color, xMin, yMin, xMax, yMax, false, nullptr);
}

void RasterRenderer::FlattenPage(const uint8_t color[3], int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax) {
  // A plane already flattened reads as opaque, and flattening an opaque plane changes nothing.
  if (bitmap_->IsAlphaDeferredOpaque() || !bitmap_->GetAlphaPlane()) return;
  // The plane is clear outside the rectangle: the rectangle's alpha is cleared as it is flattened and the
  // plane made opaque only in name, so the next page's clear of the same bitmap needs no pass over it.
  Flatten(color, xMin, yMin, xMax, yMax, true, drawnBlocks_);
  bitmap_->DeferOpaqueAlpha();
}

namespace {

// Eight alpha bytes (the first in the low byte) three times each, as the 24 bytes of eight pixels: byte
// fields spread by a multiply by 0x010101, which copies each into the two bytes above it without carries.
inline void SpreadAlpha(uint64_t w, uint8_t out[24]) {
  static_assert(std::endian::native == std::endian::little, "alpha words are read little-endian");
  auto at = [w](int32_t i) { return (w >> (8 * i)) & 0xFF; };
  constexpr uint64_t kThree = 0x010101;
  const uint64_t words[3] = {
      (at(0) | at(1) << 24 | at(2) << 48) * kThree,
      at(2) | (at(3) << 8 | at(4) << 32 | at(5) << 56) * kThree,
      at(5) * 0x0101 | (at(6) << 16 | at(7) << 40) * kThree,
  };
  std::memcpy(out, words, sizeof words);
}

// One flattening pass over a run of a row: the paper colour in the pixels' byte order, sixteen pixels of
// it, and whether the run's alpha is cleared (the page form) rather than left for the caller to make opaque.
struct FlattenRun {
  RasterPixelFormat format;
  int32_t c0, b0, b1, b2;
  uint8_t clear[48];  // sixteen pixels of the colour
  uint64_t clearWords[3];
  bool leaveClear;

  FlattenRun(RasterPixelFormat f, const uint8_t color[3], bool leave)
      : format(f),
        c0(color[0]),
        b0(f == kBgr8 ? color[2] : color[0]),
        b1(color[1]),
        b2(f == kBgr8 ? color[0] : color[2]),
        leaveClear(leave) {
    for (int32_t i = 0; i < 16; ++i) {
      clear[3 * i] = static_cast<uint8_t>(b0);
      clear[3 * i + 1] = static_cast<uint8_t>(b1);
      clear[3 * i + 2] = static_cast<uint8_t>(b2);
    }
    std::memcpy(clearWords, clear, sizeof clearWords);
  }

  // Flattens pixels x0..x1 of a row and its alpha a; with leaveClear their alpha becomes 0.
  void operator()(uint8_t* row, uint8_t* a, int32_t x0, int32_t x1) const {
    switch (format) {
      case kMono1:
        for (int32_t x = x0; x <= x1; ++x) {
          const int32_t mask = 0x80 >> (x & 7);
          const int32_t v = Div255(((row[x >> 3] & mask) ? 255 : 0) * a[x] + (255 - a[x]) * c0);
          if (v >= 128) {
            row[x >> 3] |= static_cast<uint8_t>(mask);
          } else {
            row[x >> 3] &= static_cast<uint8_t>(~mask);
          }
        }
        break;
      case kMono8:
        for (int32_t x = x0; x <= x1; ++x) {
          if (a[x] != 255) row[x] = static_cast<uint8_t>(Div255((255 - a[x]) * c0 + row[x] * a[x]));
        }
        break;
      case kRgb8:
      case kBgr8:
        Color(row, a, x0, x1);
        return;  // the colour path clears its own alpha
    }
    if (leaveClear) std::memset(a + x0, 0, static_cast<size_t>(x1 - x0 + 1));
  }

 private:
  // n bytes of pixels p over the colour by their alphas a3 (one a byte): p a + (255 - a) c over 255, in
  // 16 bits (the sum stays below 65,408). Opaque bytes keep their value and clear ones take the colour.
  template <int32_t n>
  void Mix(uint8_t* p, const uint8_t* a3) const {
    for (int32_t i = 0; i < n; ++i) {
      const uint16_t v = static_cast<uint16_t>(p[i] * a3[i] + (255 - a3[i]) * clear[i]);
      p[i] = static_cast<uint8_t>(static_cast<uint16_t>(v + (v >> 8) + 0x80) >> 8);
    }
  }

  void Color(uint8_t* row, uint8_t* a, int32_t x0, int32_t x1) const {
    auto pixel = [&](int32_t x) {
      if (a[x] == 255) return;
      uint8_t* p = row + 3 * static_cast<int64_t>(x);
      const int32_t t = 255 - a[x];
      p[0] = static_cast<uint8_t>(Div255(p[0] * a[x] + t * b0));
      p[1] = static_cast<uint8_t>(Div255(p[1] * a[x] + t * b1));
      p[2] = static_cast<uint8_t>(Div255(p[2] * a[x] + t * b2));
    };
    int32_t x = x0;
    for (; x <= x1 && (x & 7); ++x) pixel(x);
    const int32_t blocksFrom = x;
    // An opaque pixel flattens to itself and a clear one to the colour: runs of either go eight at a
    // time. Eight pixels of mixed alpha go as 24 bytes through one formula (Mix), which also keeps opaque
    // bytes (255 p / 255 = p) and gives clear ones the colour (255 c / 255 = c).
    for (; x + 7 <= x1; x += 8) {
      uint64_t word;
      std::memcpy(&word, a + x, sizeof word);
      if (word == ~uint64_t{0}) {
        if (leaveClear) std::memset(a + x, 0, sizeof word);
        continue;
      }
      uint8_t* p = row + 3 * static_cast<int64_t>(x);
      if (word == 0) {
        // Four clear blocks that are paper already, the common case on a page, pass in one test.
        if (x + 31 <= x1) {
          uint64_t next[3], more[12];
          std::memcpy(next, a + x + 8, sizeof next);
          if ((next[0] | next[1] | next[2]) == 0) {
            std::memcpy(more, p, sizeof more);
            uint64_t differ = 0;
            for (int32_t k = 0; k < 12; ++k) differ |= more[k] ^ clearWords[k % 3];
            if (differ == 0) {
              x += 24;  // with the loop's step, past all four
              continue;
            }
          }
        }
        // Mostly paper already: written only where not, which spares writing back the line.
        uint64_t have[3];
        std::memcpy(have, p, sizeof have);
        if (have[0] != clearWords[0] || have[1] != clearWords[1] || have[2] != clearWords[2]) {
          std::memcpy(p, clear, 24);
        }
        continue;
      }
      // Mixed blocks come in long runs on text: two at a time fill whole vector registers.
      uint64_t next = 0;
      if (x + 15 <= x1) std::memcpy(&next, a + x + 8, sizeof next);
      uint8_t a3[48];
      SpreadAlpha(word, a3);
      if (next != 0 && next != ~uint64_t{0}) {
        SpreadAlpha(next, a3 + 24);
        Mix<48>(p, a3);
        if (leaveClear) std::memset(a + x, 0, 2 * sizeof word);
        x += 8;
        continue;
      }
      Mix<24>(p, a3);
      if (leaveClear) std::memset(a + x, 0, sizeof word);
    }
    const int32_t tailFrom = x;
    for (; x <= x1; ++x) pixel(x);
    if (leaveClear) {
      // The blocks cleared their own alpha; the unaligned head and tail are cleared here.
      if (blocksFrom > x0) std::memset(a + x0, 0, static_cast<size_t>(blocksFrom - x0));
      if (tailFrom <= x1) std::memset(a + tailFrom, 0, static_cast<size_t>(x1 - tailFrom + 1));
    }
  }
};

}  // namespace

void RasterRenderer::Flatten(const uint8_t color[3], int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax,
                             bool leaveClear, const uint8_t* marks) {
  RasterBitmap* bm = bitmap_;
  uint8_t* alpha = bm->GetAlphaPlane();
  if (!alpha || !bm->HasRows()) return;  // without an alpha plane every pixel is already opaque
  const int32_t width = bm->GetWidth(), height = bm->GetHeight();
  const int32_t x0 = std::max(xMin, 0), x1 = std::min(xMax, width - 1);
  const int32_t y0 = std::max(yMin, 0), y1 = std::min(yMax, height - 1);
  const FlattenRun flatten(bm->GetFormat(), color, leaveClear);
  if (marks && leaveClear) {
    // Only drawn blocks can differ from clear paper: runs of marked blocks are flattened (cut to the
    // rectangle), and unmarked ones stepped over, eight at a time where a word of marks is zero.
    const int64_t blocksPerRow = DrawnBlocksPerRow(width);
    const int32_t lastBlock = x1 >> 3;
    for (int32_t y = y0; y <= y1 && x0 <= x1; ++y) {
      uint8_t* row = bm->GetData() + static_cast<int64_t>(y) * bm->GetRowSize();
      uint8_t* a = alpha + static_cast<int64_t>(y) * width;
      const uint8_t* mark = marks + static_cast<int64_t>(y) * blocksPerRow;
      for (int32_t b = x0 >> 3; b <= lastBlock;) {
        // To the first marked block, eight marks at a time.
        if (b + 8 <= lastBlock + 1) {
          uint64_t word;
          std::memcpy(&word, mark + b, sizeof word);
          if (word == 0) {
            b += 8;
            continue;
          }
          b += std::countr_zero(word) >> 3;
        } else if (!mark[b]) {
          ++b;
          continue;
        }
        // To the run's end, the first unmarked block, also eight at a time (a zero byte of a word sets its top
        // bit in z; bits above the first zero byte may be wrong, the lowest is exact).
        const int32_t first = b;
        while (b <= lastBlock) {
          if (b + 8 <= lastBlock + 1) {
            uint64_t word;
            std::memcpy(&word, mark + b, sizeof word);
            const uint64_t z = (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
            if (z == 0) {
              b += 8;
              continue;
            }
            b += std::countr_zero(z) >> 3;
            break;
          }
          if (!mark[b]) break;
          ++b;
        }
        flatten(row, a, std::max(8 * first, x0), std::min(8 * b - 1, x1));
      }
    }
    return;
  }
  for (int32_t y = y0; y <= y1 && x0 <= x1; ++y) {
    uint8_t* row = bm->GetData() + static_cast<int64_t>(y) * bm->GetRowSize();
    uint8_t* a = alpha + static_cast<int64_t>(y) * width;
    flatten(row, a, x0, x1);
    // The row's alpha is in the cache now: made opaque here rather than in a second pass over the plane.
    if (!leaveClear) std::memset(a, 255, static_cast<size_t>(width));
  }
  if (leaveClear) return;  // outside the rectangle the plane was clear already
  // The rows the region left out.
  if (x0 <= x1 && y0 <= y1) {
    std::memset(alpha, 255, static_cast<size_t>(y0) * static_cast<size_t>(width));
    std::memset(alpha + (static_cast<int64_t>(y1) + 1) * width, 255,
                static_cast<size_t>(height - 1 - y1) * static_cast<size_t>(width));
  } else {
    std::memset(alpha, 255, static_cast<size_t>(width) * static_cast<size_t>(height));
  }
}

RasterError RasterRenderer::BlitTransparent(RasterBitmap* source, int32_t xSrc, int32_t ySrc, int32_t xDest,
                                            int32_t yDest, int32_t w, int32_t h) {
  if (source->GetFormat() != bitmap_->GetFormat()) return kRasterModeMismatch;
  int64_t sx = xSrc, sy = ySrc, dx = xDest, dy = yDest, cw = w, ch = h;
  if (!source->HasRows() || !bitmap_->HasRows() ||
      !ClampToBoth(&sx, &sy, &dx, &dy, &cw, &ch, source->GetWidth(), source->GetHeight(), bitmap_->GetWidth(),
                   bitmap_->GetHeight())) {
    return kRasterOk;
  }
  for (int64_t r = 0; r < ch; ++r) {
    const uint8_t* src = source->GetData() + (sy + r) * source->GetRowSize();
    uint8_t* dst = bitmap_->GetData() + (dy + r) * bitmap_->GetRowSize();
    switch (bitmap_->GetFormat()) {
      case kMono1:
        for (int64_t c = 0; c < cw; ++c) {
          const int64_t xs = sx + c, xd = dx + c;
          const uint8_t dmask = static_cast<uint8_t>(0x80 >> (xd & 7));
          if (src[xs >> 3] & (0x80 >> (xs & 7))) {
            dst[xd >> 3] |= dmask;
          } else {
            dst[xd >> 3] &= static_cast<uint8_t>(~dmask);
          }
        }
        break;
      case kMono8:
        std::memmove(dst + dx, src + sx, static_cast<size_t>(cw));
        break;
      case kRgb8:
      case kBgr8:
        std::memmove(dst + 3 * dx, src + 3 * sx, static_cast<size_t>(3 * cw));
        break;
    }
  }
  if (uint8_t* alpha = bitmap_->GetAlphaPlane()) {
    for (int64_t r = 0; r < ch; ++r) {
      std::memset(alpha + (dy + r) * bitmap_->GetWidth() + dx, 0, static_cast<size_t>(cw));
    }
  }
  return kRasterOk;
}
