// Pixel pipes of RasterRenderer: set-up, positioning, the general run step, the specialised steps and the
// span writer for solid runs, and anti-aliased single pixels.
#include "engine/raster/RasterPipe.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/raster/RasterPattern.h"
#include "engine/raster/RasterRenderer.h"

void RasterRenderer::PipeSetPosition(RasterPipe* p, int32_t x, int32_t y) {
  p->x = x;
  p->y = y;
  const RasterState* st = state_;
  if (const RasterBitmap* mask = st->GetSoftMask()) {
    p->softMaskCursor = mask->GetData() + static_cast<int64_t>(y) * mask->GetRowSize() + x;
  } else {
    p->softMaskCursor = nullptr;
  }
  const RasterBitmap* bm = bitmap_;
  uint8_t* row = bm->GetData() + static_cast<int64_t>(y) * bm->GetRowSize();
  switch (bm->GetFormat()) {
    case kMono1:
      p->destCursor = row + (x >> 3);
      p->destBitMask = 0x80 >> (x & 7);
      break;
    case kMono8:
      p->destCursor = row + x;
      break;
    case kRgb8:
    case kBgr8:
      p->destCursor = row + 3 * static_cast<int64_t>(x);
      break;
  }
  uint8_t* alpha = bm->GetAlphaPlane();
  p->destAlphaCursor = alpha ? alpha + static_cast<int64_t>(y) * bm->GetWidth() + x : nullptr;
  uint8_t* backdrop = groupBackdrop_ ? groupBackdrop_->GetAlphaPlane() : nullptr;
  if (st->inNonIsolatedGroup && backdrop) {
    p->backdropAlphaCursor = backdrop + (static_cast<int64_t>(groupBackdropY_) + y) * groupBackdrop_->GetWidth() +
                             groupBackdropX_ + x;
  } else {
    p->backdropAlphaCursor = nullptr;
  }
}

void RasterRenderer::PipeInit(RasterPipe* p, int32_t x, int32_t y, const RasterPattern* pattern,
                              const uint8_t* color, uint8_t inputAlpha, bool useShape, bool nonIsolatedGroup) {
  const RasterState* st = state_;
  PipeSetPosition(p, x, y);

  p->pattern = nullptr;
  if (pattern) {
    if (pattern->IsStatic()) {
      pattern->GetColor(x, y, p->patternColor);
    } else {
      p->pattern = pattern;
    }
    p->sourceColor = p->patternColor;
  } else {
    p->sourceColor = color;
  }
  p->inputAlpha = inputAlpha;
  p->useShape = useShape;
  p->shape = 0;

  const bool softMask = st->GetSoftMask() != nullptr;
  p->opaque = inputAlpha == 255 && !softMask && !useShape && !st->inNonIsolatedGroup && !nonIsolatedGroup;
  const RasterPixelFormat format = bitmap_->GetFormat();
  const bool rgb = RasterComponentCount(format) == 3;
  if (p->opaque) {
    p->resultMode = rgb ? kOpaqueBlendRgb : kOpaqueBlendMono;
  } else if (!st->blendFunction) {
    p->resultMode = rgb ? kAlphaRgb : kAlphaMono;
  } else {
    p->resultMode = rgb ? kAlphaBlendRgb : kAlphaBlendMono;
  }
  p->nonIsolatedGroup = nonIsolatedGroup;

  // The specialised steps assume: no pattern, no blend function, no soft mask and no backdrop alpha, and an
  // alpha plane exactly when the format is not kMono1.
  const bool hasAlpha = bitmap_->GetAlphaPlane() != nullptr;
  const bool alphaAsExpected = (format == kMono1) != hasAlpha;
  const bool backdropAlpha = st->inNonIsolatedGroup && groupBackdrop_ && groupBackdrop_->GetAlphaPlane();
  p->run = &RasterRenderer::PipeRun;
  if (p->pattern || st->blendFunction || !alphaAsExpected) return;
  if (p->opaque) {
    static constexpr RasterPipeStep kOpaque[4] = {&RasterRenderer::PipeRunOpaqueMono1,
                                                  &RasterRenderer::PipeRunOpaqueMono8,
                                                  &RasterRenderer::PipeRunOpaqueRgb8,
                                                  &RasterRenderer::PipeRunOpaqueBgr8};
    p->run = kOpaque[format];
  } else if (!softMask && useShape && !backdropAlpha && !nonIsolatedGroup) {
    static constexpr RasterPipeStep kCoverage[4] = {&RasterRenderer::PipeRunCoverageMono1,
                                                    &RasterRenderer::PipeRunCoverageMono8,
                                                    &RasterRenderer::PipeRunCoverageRgb8,
                                                    &RasterRenderer::PipeRunCoverageBgr8};
    p->run = kCoverage[format];
  }
}

namespace {

// Copies one pixel of a byte format between the bitmap's byte order and the pipe's (gray, or R, G, B):
// kBgr8 reverses the three bytes, and reversing is its own inverse, so one function serves both ways.
inline void CopyInPipeOrder(uint8_t* to, const uint8_t* from, RasterPixelFormat format) {
  if (format == kMono8) {
    to[0] = from[0];
  } else if (format == kRgb8) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
  } else {
    to[0] = from[2];
    to[1] = from[1];
    to[2] = from[0];
  }
}

// Writes n pixels of the 3-byte colour c: the first few byte by byte, the rest by copying what is already
// written, doubling each time (the copies start on a pixel, so the pattern stays in step).
inline void FillPixels3(uint8_t* d, const uint8_t c[3], int64_t n) {
  if (c[0] == c[1] && c[1] == c[2]) {
    std::memset(d, c[0], 3 * static_cast<size_t>(n));
    return;
  }
  const int64_t head = std::min<int64_t>(n, 8), bytes = 3 * n;
  for (int64_t i = 0; i < head; ++i) {
    d[3 * i] = c[0];
    d[3 * i + 1] = c[1];
    d[3 * i + 2] = c[2];
  }
  for (int64_t done = 3 * head; done < bytes;) {
    const int64_t m = std::min(done, bytes - done);
    std::memcpy(d + done, d, static_cast<size_t>(m));
    done += m;
  }
}

// Moves a kMono1 pipe's bit one pixel right.
inline void NextBit(RasterPipe* p) {
  p->destBitMask >>= 1;
  if (!p->destBitMask) {
    p->destBitMask = 0x80;
    ++p->destCursor;
  }
}

// Moves the column and the destination and alpha cursors one pixel right.
inline void AdvanceDest(RasterPipe* p, RasterPixelFormat format) {
  ++p->x;
  switch (format) {
    case kMono1:
      NextBit(p);
      break;
    case kMono8:
      ++p->destCursor;
      break;
    case kRgb8:
    case kBgr8:
      p->destCursor += 3;
      break;
  }
  if (p->destAlphaCursor) ++p->destAlphaCursor;
}

}  // namespace

void RasterRenderer::PipeAdvance(RasterPipe* p) {
  AdvanceDest(p, bitmap_->GetFormat());
  if (p->softMaskCursor) ++p->softMaskCursor;
  if (p->backdropAlphaCursor) ++p->backdropAlphaCursor;
}

void RasterRenderer::PipeWriteMono1(RasterPipe* p, int32_t gray) {
  if (gray < state_->GetHalftone()->Threshold(p->x, p->y)) {
    *p->destCursor &= static_cast<uint8_t>(~p->destBitMask);
  } else {
    *p->destCursor |= static_cast<uint8_t>(p->destBitMask);
  }
}

void RasterRenderer::PipeRun(RasterPipe* p) {
  const RasterState* st = state_;
  const RasterPixelFormat format = bitmap_->GetFormat();
  if (p->pattern) p->pattern->GetColor(p->x, p->y, p->patternColor);
  const uint8_t* src = p->sourceColor;
  uint8_t* d = p->destCursor;

  if (p->opaque && !st->blendFunction) {
    switch (format) {
      case kMono1:
        PipeWriteMono1(p, st->transferGray[src[0]]);
        break;
      case kMono8:
        d[0] = st->transferGray[src[0]];
        break;
      case kRgb8:
        d[0] = st->transferRed[src[0]];
        d[1] = st->transferGreen[src[1]];
        d[2] = st->transferBlue[src[2]];
        break;
      case kBgr8:
        d[0] = st->transferBlue[src[2]];
        d[1] = st->transferGreen[src[1]];
        d[2] = st->transferRed[src[0]];
        break;
    }
    if (p->destAlphaCursor) *p->destAlphaCursor = 255;
  } else {
    uint8_t cDest[3] = {0, 0, 0};
    if (format == kMono1) {
      cDest[0] = (*d & p->destBitMask) ? 255 : 0;
    } else {
      CopyInPipeOrder(cDest, d, format);
    }
    const int32_t aDest = p->destAlphaCursor ? *p->destAlphaCursor : 255;
    int32_t aSrc;
    if (st->GetSoftMask()) {
      const int32_t m = *p->softMaskCursor++;
      aSrc = Div255(p->inputAlpha * m);
      if (p->useShape) aSrc = Div255(aSrc * p->shape);
    } else {
      aSrc = p->useShape ? Div255(p->shape * p->inputAlpha) : p->inputAlpha;
    }
    const int32_t n = RasterComponentCount(format);

    // A non-isolated group's colour was composited over its backdrop; undo the backdrop's share.
    uint8_t corrected[3];
    if (p->nonIsolatedGroup && p->shape != 0) {
      const int32_t t = (aDest * 255) / p->shape - aDest;
      for (int32_t i = 0; i < n; ++i) {
        int32_t c = src[i] + ((src[i] - cDest[i]) * t) / 255;
        corrected[i] = static_cast<uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c);
      }
      src = corrected;
    }

    uint8_t cBlend[3] = {0, 0, 0};
    if (st->blendFunction) st->blendFunction(src, cDest, cBlend, format);

    int32_t aResult, alphaI, alphaIm1;
    if (p->opaque) {
      aResult = alphaI = alphaIm1 = 255;
    } else {
      aResult = aSrc + aDest - Div255(aSrc * aDest);
      if (p->backdropAlphaCursor) {
        const int32_t a0 = *p->backdropAlphaCursor++;
        alphaI = aResult + a0 - Div255(aResult * a0);
        alphaIm1 = a0 + aDest - Div255(a0 * aDest);
      } else {
        alphaI = aResult;
        alphaIm1 = aDest;
      }
    }

    const uint8_t* tables[3] = {st->transferRed, st->transferGreen, st->transferBlue};
    if (n == 1) tables[0] = st->transferGray;
    uint8_t result[3] = {0, 0, 0};
    for (int32_t i = 0; i < n; ++i) {
      int32_t c;
      switch (p->resultMode) {
        case kOpaqueBlendMono:
        case kOpaqueBlendRgb:
          c = Div255((255 - aDest) * src[i] + aDest * cBlend[i]);
          break;
        case kAlphaMono:
        case kAlphaRgb:
          if (alphaI == 0) continue;  // stays 0, not passed through the table
          c = ((alphaI - aSrc) * cDest[i] + aSrc * src[i]) / alphaI;
          break;
        default:
          if (alphaI == 0) continue;
          c = ((alphaI - aSrc) * cDest[i] + (aSrc * ((255 - alphaIm1) * src[i] + alphaIm1 * cBlend[i])) / 255) /
              alphaI;
          break;
      }
      result[i] = tables[i][static_cast<uint8_t>(c)];
    }
    if (format == kMono1) {
      PipeWriteMono1(p, result[0]);
    } else {
      CopyInPipeOrder(d, result, format);
    }
    if (p->destAlphaCursor) *p->destAlphaCursor = static_cast<uint8_t>(aResult);
  }

  // The soft mask and backdrop cursors have moved where they were read.
  AdvanceDest(p, format);
}

void RasterRenderer::PipeRunOpaqueMono1(RasterPipe* p) {
  PipeWriteMono1(p, state_->transferGray[p->sourceColor[0]]);
  ++p->x;
  NextBit(p);
}

void RasterRenderer::PipeRunOpaqueMono8(RasterPipe* p) {
  *p->destCursor++ = state_->transferGray[p->sourceColor[0]];
  *p->destAlphaCursor++ = 255;
  ++p->x;
}

namespace {

// The opaque and coverage steps of the two 3-byte formats differ only in byte order: component c of the
// source (R, G, B) goes to byte c (kRgb8) or byte 2 - c (kBgr8).
template <bool kBgr>
inline void OpaqueRgbStep(const RasterState* st, RasterPipe* p) {
  const uint8_t* src = p->sourceColor;
  uint8_t* d = p->destCursor;
  d[kBgr ? 2 : 0] = st->transferRed[src[0]];
  d[1] = st->transferGreen[src[1]];
  d[kBgr ? 0 : 2] = st->transferBlue[src[2]];
  p->destCursor += 3;
  *p->destAlphaCursor++ = 255;
  ++p->x;
}

// Source-over of one component with result alpha aResult (> 0).
inline int32_t Over(int32_t cDest, int32_t src, int32_t aSrc, int32_t aResult) {
  return ((aResult - aSrc) * cDest + aSrc * src) / aResult;
}

template <bool kBgr>
inline void CoverageRgbStep(const RasterState* st, RasterPipe* p) {
  const int32_t aSrc = Div255(p->shape * p->inputAlpha);
  const int32_t aDest = *p->destAlphaCursor;
  const int32_t aResult = aSrc + aDest - Div255(aSrc * aDest);
  const uint8_t* src = p->sourceColor;
  uint8_t* d = p->destCursor;
  if (aResult) {
    uint8_t* r = d + (kBgr ? 2 : 0);
    uint8_t* b = d + (kBgr ? 0 : 2);
    *r = st->transferRed[Over(*r, src[0], aSrc, aResult)];
    d[1] = st->transferGreen[Over(d[1], src[1], aSrc, aResult)];
    *b = st->transferBlue[Over(*b, src[2], aSrc, aResult)];
  } else {
    d[0] = d[1] = d[2] = 0;
  }
  *p->destAlphaCursor++ = static_cast<uint8_t>(aResult);
  p->destCursor += 3;
  ++p->x;
}

}  // namespace

void RasterRenderer::PipeRunOpaqueRgb8(RasterPipe* p) { OpaqueRgbStep<false>(state_, p); }

void RasterRenderer::PipeRunOpaqueBgr8(RasterPipe* p) { OpaqueRgbStep<true>(state_, p); }

void RasterRenderer::PipeRunCoverageMono1(RasterPipe* p) {
  const int32_t aSrc = Div255(p->shape * p->inputAlpha);
  const int32_t cDest = (*p->destCursor & p->destBitMask) ? 255 : 0;
  PipeWriteMono1(p, state_->transferGray[Div255((255 - aSrc) * cDest + aSrc * p->sourceColor[0])]);
  ++p->x;
  NextBit(p);
}

void RasterRenderer::PipeRunCoverageMono8(RasterPipe* p) {
  const int32_t aSrc = Div255(p->shape * p->inputAlpha);
  const int32_t aDest = *p->destAlphaCursor;
  const int32_t aResult = aSrc + aDest - Div255(aSrc * aDest);
  uint8_t* d = p->destCursor;
  d[0] = aResult ? state_->transferGray[Over(d[0], p->sourceColor[0], aSrc, aResult)] : 0;
  *p->destAlphaCursor++ = static_cast<uint8_t>(aResult);
  ++p->destCursor;
  ++p->x;
}

void RasterRenderer::PipeRunCoverageRgb8(RasterPipe* p) { CoverageRgbStep<false>(state_, p); }

void RasterRenderer::PipeRunCoverageBgr8(RasterPipe* p) { CoverageRgbStep<true>(state_, p); }

bool RasterRenderer::PipeCanRunSolid(const RasterPipe& p) const {
  const RasterState* st = state_;
  return !p.pattern && p.inputAlpha == 255 && !p.nonIsolatedGroup && !st->GetSoftMask() && !st->blendFunction &&
         !st->inNonIsolatedGroup;
}

void RasterRenderer::PipeRunSolidSpan(RasterPipe* p, int32_t count) {
  if (count <= 0) return;
  const RasterState* st = state_;
  const uint8_t* src = p->sourceColor;
  switch (bitmap_->GetFormat()) {
    case kMono1: {
      const int32_t gray = st->transferGray[src[0]];
      const RasterHalftone* screen = st->GetHalftone();
      for (int32_t i = 0; i < count; ++i) {
        if (gray < screen->Threshold(p->x + i, p->y)) {
          *p->destCursor &= static_cast<uint8_t>(~p->destBitMask);
        } else {
          *p->destCursor |= static_cast<uint8_t>(p->destBitMask);
        }
        NextBit(p);
      }
      break;
    }
    case kMono8:
      std::memset(p->destCursor, st->transferGray[src[0]], static_cast<size_t>(count));
      p->destCursor += count;
      break;
    case kRgb8:
    case kBgr8: {
      uint8_t c[3] = {st->transferRed[src[0]], st->transferGreen[src[1]], st->transferBlue[src[2]]};
      if (bitmap_->GetFormat() == kBgr8) std::swap(c[0], c[2]);
      FillPixels3(p->destCursor, c, count);
      p->destCursor += 3 * static_cast<int64_t>(count);
      break;
    }
  }
  if (p->destAlphaCursor) {
    std::memset(p->destAlphaCursor, 255, static_cast<size_t>(count));
    p->destAlphaCursor += count;
  }
  if (p->backdropAlphaCursor) p->backdropAlphaCursor += count;
  if (p->softMaskCursor) p->softMaskCursor += count;
  p->x += count;
}

namespace {

// Exact quotients of the compositing sums (at most 255 x 255) without a division: by 255, and by any
// result alpha through its reciprocal, 2^32 / d + 1, whose error stays below one over the numerator range.
inline int32_t DivBy255(int32_t v) { return static_cast<int32_t>((static_cast<uint32_t>(v) * 0x8081u) >> 23); }

struct Reciprocals {
  uint64_t m[256] = {};
  constexpr Reciprocals() {
    for (uint64_t d = 1; d < 256; ++d) m[d] = (uint64_t{1} << 32) / d + 1;
  }
};
constexpr Reciprocals kReciprocals;

inline int32_t DivByAlpha(int32_t v, int32_t d) {
  return static_cast<int32_t>((static_cast<uint64_t>(v) * kReciprocals.m[d]) >> 32);
}

// The coverage step of one pixel of a byte format with an alpha plane (components 1 or 3, in the bitmap's
// byte order) under source alpha aSrc (coverage times input alpha): what CoverageRgbStep and
// PipeRunCoverageMono8 do, with the two common destinations taken apart. Over clear paper the result is the
// source itself; over an opaque pixel the result stays opaque and the quotient is by 255.
template <int32_t kComponents>
inline void CoveragePixel(const uint8_t* const table[3], const uint8_t color[3], const uint8_t transferred[3],
                          int32_t aSrc, uint8_t* d, uint8_t* alpha) {
  if (aSrc == 255) {
    // An opaque source covers whatever was there: every branch below gives the source and alpha 255.
    std::memcpy(d, transferred, kComponents);
    *alpha = 255;
    return;
  }
  const int32_t aDest = *alpha;
  if (aDest == 0) {
    // Clear paper takes the source; a source alpha of 0 (only below full input alpha) leaves colour 0.
    if (aSrc) {
      std::memcpy(d, transferred, kComponents);
    } else {
      std::memset(d, 0, kComponents);
    }
    *alpha = static_cast<uint8_t>(aSrc);
  } else if (aDest == 255) {
    const int32_t keep = 255 - aSrc;
    for (int32_t c = 0; c < kComponents; ++c) d[c] = table[c][DivBy255(keep * d[c] + aSrc * color[c])];
  } else {
    const int32_t aResult = aSrc + aDest - Div255(aSrc * aDest);  // at least aDest, so not 0
    const int32_t keep = aResult - aSrc;
    for (int32_t c = 0; c < kComponents; ++c) d[c] = table[c][DivByAlpha(keep * d[c] + aSrc * color[c], aResult)];
    *alpha = static_cast<uint8_t>(aResult);
  }
}

// A whole row of coverage for the coverage steps of the byte formats, eight pixels a word: empty words are
// stepped over, full ones of a solid source extend a run that takes the colour at once, and in the others
// only the pixels with coverage take the coverage step (which gives a fully covered pixel of a solid source
// the colour itself). Returns the first and last index drawn through *firstIndex and *lastIndex (-1 when
// none).
template <int32_t kComponents, bool kOpaqueInput>
void ShapeRow(const RasterShapeSetup& setup, uint8_t inputAlpha, const uint8_t* shape, int32_t count, uint8_t* d,
              uint8_t* alpha, int32_t* firstIndex, int32_t* lastIndex) {
  const uint8_t* t = setup.transferred;
  constexpr uint64_t kAll = ~uint64_t{0}, kTop = 0x8080808080808080ull;
  const auto load = [shape](int32_t i) {
    uint64_t word;
    std::memcpy(&word, shape + i, sizeof word);
    return word;
  };
  const auto step = [&](int32_t i) {
    // The source alpha is the coverage itself under an input alpha of 255.
    const int32_t aSrc = kOpaqueInput ? shape[i] : Div255(shape[i] * inputAlpha);
    CoveragePixel<kComponents>(setup.table, setup.color, t, aSrc, d + static_cast<int64_t>(i) * kComponents,
                               alpha + i);
  };
  int32_t first = -1, last = -1;
  int32_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // The eight pixels from at whose coverage is word, of which only those under mask (whole bytes) are
    // drawn: word holds no coverage outside the mask, and some inside it.
    const auto mixed = [&](int32_t at, uint64_t word, uint64_t mask) {
      // The top bit of each byte with coverage, lowest pixel in the lowest byte.
      uint64_t inked = RasterNonZeroBytes(word);
      if (first < 0) first = at + std::countr_zero(inked) / 8;
      last = at + 7 - std::countl_zero(inked) / 8;
      if constexpr (kOpaqueInput) {
        // Over clear paper (glyphs on an empty page, mostly) the coverage becomes the alpha as it stands,
        // and each covered pixel takes the colour.
        uint64_t dest;
        std::memcpy(&dest, alpha + at, sizeof dest);
        if ((dest & mask) == 0) {
          dest |= word;
          std::memcpy(alpha + at, &dest, sizeof dest);
          uint8_t* p = d + static_cast<int64_t>(at) * kComponents;
          if (inked == kTop) {
            for (int32_t k = 0; k < 8; ++k) std::memcpy(p + k * kComponents, t, kComponents);
          } else {
            for (; inked; inked &= inked - 1) {
              std::memcpy(p + std::countr_zero(inked) / 8 * kComponents, t, kComponents);
            }
          }
          return;
        }
      }
      for (; inked; inked &= inked - 1) step(at + std::countr_zero(inked) / 8);
    };
    for (; i + 8 <= count; i += 8) {
      const uint64_t word = load(i);
      if (word == 0) continue;
      if (word == kAll && setup.solid) {
        int32_t j = i + 8;
        while (j + 8 <= count && load(j) == kAll) j += 8;
        uint8_t* p = d + static_cast<int64_t>(i) * kComponents;
        if constexpr (kComponents == 1) {
          std::memset(p, t[0], static_cast<size_t>(j - i));
        } else {
          FillPixels3(p, t, j - i);  // one memset where the colour is a gray
        }
        std::memset(alpha + i, 255, static_cast<size_t>(j - i));
        if (first < 0) first = i;
        last = j - 1;
        i = j - 8;
        continue;
      }
      mixed(i, word, kAll);
    }
    if (i < count && count >= 8) {
      // The last few pixels as the row's last word, without the bytes already drawn.
      const int32_t at = count - 8;
      const uint64_t mask = kAll << (8 * (i - at));
      const uint64_t word = load(at) & mask;
      if (word) mixed(at, word, mask);
      i = count;
    }
  }
  for (; i < count; ++i) {
    if (!shape[i]) continue;
    if (first < 0) first = i;
    last = i;
    step(i);
  }
  *firstIndex = first;
  *lastIndex = last;
}

// count fully covered pixels of a source that is not solid (the colour under a constant alpha): over an
// opaque pixel each component goes through the operation's table of results, over clear paper the pixel
// takes the source, and only the rest takes the coverage step.
template <int32_t kComponents>
void FullRow(const RasterShapeSetup& setup, uint8_t inputAlpha, int32_t count, uint8_t* d, uint8_t* alpha) {
  const uint8_t* over = setup.OverOpaque(inputAlpha, count);
  const uint8_t* t = setup.transferred;
  for (int32_t i = 0; i < count; ++i, d += kComponents) {
    const int32_t aDest = alpha[i];
    if (aDest == 255 && over) {
      for (int32_t c = 0; c < kComponents; ++c) d[c] = over[256 * c + d[c]];
    } else {
      CoveragePixel<kComponents>(setup.table, setup.color, t, inputAlpha, d, alpha + i);
    }
  }
}

}  // namespace

const uint8_t* RasterShapeSetup::OverOpaque(uint8_t alpha, int32_t pixels) const {
  if (overAlpha_ != alpha) {
    // The table costs about as much as a few hundred pixels of the coverage step.
    overAsked_ += pixels;
    if (overAsked_ < 512) return nullptr;
    // What the coverage step computes for a full pixel over an opaque one: the result stays opaque and the
    // quotient is by 255.
    const int32_t keep = 255 - alpha;
    for (int32_t c = 0; c < components; ++c) {
      const int32_t source = alpha * color[c];
      for (int32_t v = 0; v < 256; ++v) over_[256 * c + v] = table[c][DivBy255(keep * v + source)];
    }
    overAlpha_ = alpha;
  }
  return over_;
}

RasterShapeSetup RasterRenderer::PipeShapeSetup(const RasterPipe& p) const {
  const RasterState* st = state_;
  RasterShapeSetup setup;
  setup.solid = PipeCanRunSolid(p);
  if (p.run == &RasterRenderer::PipeRunCoverageMono8) {
    setup.components = 1;
    setup.table[0] = st->transferGray;
    setup.color[0] = p.sourceColor[0];
  } else if (p.run == &RasterRenderer::PipeRunCoverageRgb8 || p.run == &RasterRenderer::PipeRunCoverageBgr8) {
    const bool bgr = p.run == &RasterRenderer::PipeRunCoverageBgr8;
    setup.components = 3;
    setup.table[0] = bgr ? st->transferBlue : st->transferRed;
    setup.table[1] = st->transferGreen;
    setup.table[2] = bgr ? st->transferRed : st->transferBlue;
    setup.color[0] = p.sourceColor[bgr ? 2 : 0];
    setup.color[1] = p.sourceColor[1];
    setup.color[2] = p.sourceColor[bgr ? 0 : 2];
  }
  for (int32_t c = 0; c < setup.components; ++c) setup.transferred[c] = setup.table[c][setup.color[c]];
  return setup;
}

void RasterRenderer::PipeSkip(RasterPipe* p, int32_t count) {
  if (bitmap_->GetFormat() == kMono1) {
    PipeSetPosition(p, p->x + count, p->y);
    return;
  }
  p->x += count;
  p->destCursor += static_cast<int64_t>(count) * (bitmap_->GetFormat() == kMono8 ? 1 : 3);
  if (p->destAlphaCursor) p->destAlphaCursor += count;
  if (p->softMaskCursor) p->softMaskCursor += count;
  if (p->backdropAlphaCursor) p->backdropAlphaCursor += count;
}

void RasterRenderer::PipeNextRow(RasterPipe* p, const RasterShapeSetup& setup, int32_t x) {
  if (!setup.components) {
    PipeSetPosition(p, x, p->y + 1);
    return;
  }
  const int64_t dx = static_cast<int64_t>(x) - p->x;
  p->destCursor += bitmap_->GetRowSize() + dx * setup.components;
  p->destAlphaCursor += bitmap_->GetWidth() + dx;
  p->x = x;
  ++p->y;
}

void RasterRenderer::PipeRunShapes(RasterPipe* p, const uint8_t* shape, int32_t count, int32_t* first,
                                   int32_t* last) {
  PipeRunShapes(p, PipeShapeSetup(*p), shape, count, first, last);
}

void RasterRenderer::PipeRunShapes(RasterPipe* p, const RasterShapeSetup& setup, const uint8_t* shape,
                                   int32_t count, int32_t* first, int32_t* last) {
  const int32_t components = setup.components;
  if (components && count > 0) {
    int32_t i0, i1;
    const bool opaque = p->inputAlpha == 255;
    using Row = void (*)(const RasterShapeSetup&, uint8_t, const uint8_t*, int32_t, uint8_t*, uint8_t*, int32_t*,
                         int32_t*);
    const Row row = components == 1 ? (opaque ? &ShapeRow<1, true> : &ShapeRow<1, false>)
                                    : (opaque ? &ShapeRow<3, true> : &ShapeRow<3, false>);
    row(setup, p->inputAlpha, shape, count, p->destCursor, p->destAlphaCursor, &i0, &i1);
    if (i0 >= 0) {
      if (*first < 0) *first = p->x + i0;
      *last = p->x + i1;
    }
    p->x += count;
    p->destCursor += static_cast<int64_t>(count) * components;
    p->destAlphaCursor += count;
    return;
  }
  PipeRunShapesStepwise(p, setup, shape, count, first, last);
}

void RasterRenderer::PipeRunShapesStepwise(RasterPipe* p, const RasterShapeSetup& setup, const uint8_t* shape,
                                           int32_t count, int32_t* first, int32_t* last) {
  // Pixel by pixel, with runs of empty and (solid) full coverage taken whole.
  const bool solid = setup.solid;
  int32_t i = 0;
  while (i < count) {
    if (shape[i] == 0) {
      int32_t j = i + 1;
      while (j + 8 <= count) {
        uint64_t word;
        std::memcpy(&word, shape + j, sizeof word);
        if (word) break;
        j += 8;
      }
      while (j < count && shape[j] == 0) ++j;
      if (j < count) PipeSkip(p, j - i);
      i = j;
      continue;
    }
    if (*first < 0) *first = p->x;
    int32_t j = i + 1;
    if (shape[i] == 255 && solid) {
      while (j < count && shape[j] == 255) ++j;
      PipeRunSolidSpan(p, j - i);
    } else {
      while (j < count && shape[j] != 0 && !(solid && shape[j] == 255)) ++j;
      PipeRunSteps(p, shape + i, j - i);
    }
    *last = p->x - 1;
    i = j;
  }
}

void RasterRenderer::PipeRunFullCoverage(RasterPipe* p, const RasterShapeSetup& setup, int32_t count) {
  if (count <= 0) return;
  if (setup.components == 1) {
    FullRow<1>(setup, p->inputAlpha, count, p->destCursor, p->destAlphaCursor);
  } else {
    FullRow<3>(setup, p->inputAlpha, count, p->destCursor, p->destAlphaCursor);
  }
  p->x += count;
  p->destCursor += static_cast<int64_t>(count) * setup.components;
  p->destAlphaCursor += count;
}

void RasterRenderer::PipeRunSteps(RasterPipe* p, const uint8_t* shape, int32_t count) {
  const RasterPipeStep run = p->run;
  const RasterPattern* pattern = p->pattern;
  if (!pattern) {
    for (int32_t i = 0; i < count; ++i) {
      if (shape) p->shape = shape[i];
      (this->*run)(p);
    }
    return;
  }
  // The colours of the run first; each step then takes its pixel's colour as a fixed one (the steps read
  // the pattern only to fetch that colour).
  if (colorRow_.size() < 3 * static_cast<size_t>(count)) colorRow_.resize(3 * static_cast<size_t>(count));
  uint8_t* colors = colorRow_.data();
  pattern->GetColorRun(p->x, p->y, count, colors);
  p->pattern = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    std::memcpy(p->patternColor, colors + 3 * static_cast<int64_t>(i), 3);
    if (shape) p->shape = shape[i];
    (this->*run)(p);
  }
  p->pattern = pattern;
}

void RasterRenderer::DrawAntiAliasedPixel(RasterPipe* p, int32_t x, int32_t y) {
  RasterClip* clip = state_->GetClip();
  if (x < 0 || x >= bitmap_->GetWidth() || y < clip->GetYMinI() || y > clip->GetYMaxI() || y < 0 ||
      y >= bitmap_->GetHeight()) {
    return;
  }
  RasterBitmap* buffer = aaBuffer_.get();
  if (!buffer) {
    // Without anti-aliasing a pixel is wholly inside the clip or not; its shape stays as given.
    if (!clip->Contains(x, y)) return;
    PipeSetPosition(p, x, y);
    (this->*(p->run))(p);
    ExtendModifiedSpan(x, x, y);
    return;
  }
  if (y != aaBufferRow) {
    std::memset(buffer->GetRowsBase(), 0xFF, static_cast<size_t>(buffer->GetRowBytes()) * 4);
    int32_t x0 = 0, x1 = bitmap_->GetWidth() - 1;
    clip->ClipAntiAliasRows(buffer, &x0, &x1, y);
    aaBufferRow = y;
  }
  int32_t t = 0;
  const uint8_t* data = buffer->GetData();
  const int64_t stride = buffer->GetRowSize();
  for (int32_t i = 0; i < 4; ++i) {
    const uint8_t b = data[i * stride + (x >> 1)];
    t += kRasterNibbleBits[(x & 1) ? (b & 0x0F) : (b >> 4)];
  }
  if (t == 0) return;
  PipeSetPosition(p, x, y);
  p->shape = static_cast<uint8_t>(Div255(aaGamma_[t] * p->shape));
  (this->*(p->run))(p);
  ExtendModifiedSpan(x, x, y);
}
