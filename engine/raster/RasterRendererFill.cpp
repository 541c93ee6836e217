// Filling paths and glyph bitmaps: scan conversion into spans or 4 x 4 coverage rows, drawn through a pixel
// pipe with the clip tested once per operation, once per span, or per pixel only where it must be.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/raster/RasterEdgeList.h"
#include "engine/raster/RasterEdgeScanner.h"
#include "engine/raster/RasterFont.h"
#include "engine/raster/RasterPipe.h"
#include "engine/raster/RasterRenderer.h"

namespace {

// With stroke adjust, a lone axis-aligned rectangle (four corners, or five with the closing point) gets the
// hints that snap its edges to pixel boundaries; they take effect only when its edges come out axis-aligned.
void AddRectangleHints(RasterPath* path) {
  const int32_t n = path->GetCount();
  const uint8_t* fl = path->GetFlags();
  if (n != 4 && n != 5) return;
  for (int32_t i = 0; i < n; ++i) {
    if (fl[i] & kPathCurve) return;  // control points are no corners
  }
  if (fl[0] & kPathLast) return;
  if (n == 4) {
    if ((fl[0] & kPathClosed) || (fl[1] & kPathLast) || (fl[2] & kPathLast)) return;
    if (path->Close(true) != kRasterOk) return;
  } else if (!(fl[0] & kPathClosed) || (fl[1] & kPathLast) || (fl[2] & kPathLast) || (fl[3] & kPathLast)) {
    return;
  }
  path->AddHint(0, 2, 0, 4);
  path->AddHint(1, 3, 0, 4);
}

int32_t ClampRow(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -kRasterIntLimit, kRasterIntLimit)); }

// For each byte of anti-alias samples (two pixels' four samples of one sub-row), the count of the left
// pixel's set samples times 256 plus the right pixel's.
struct PairBits {
  uint16_t counts[256] = {};
  constexpr PairBits() {
    for (int32_t b = 0; b < 256; ++b) {
      counts[b] = static_cast<uint16_t>((kRasterNibbleBits[b >> 4] << 8) | kRasterNibbleBits[b & 0x0F]);
    }
  }
};
constexpr PairBits kPairBits;

// The coverage through the gamma table of n pixel pairs, from the bytes of the four sub-rows.
void CoverageOfPairs(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3, int32_t n,
                     const uint8_t* gamma, uint8_t* out) {
  for (int32_t k = 0; k < n; ++k, out += 2) {
    // Both pixels' sample counts at once: the left one in the high byte.
    const int32_t t = kPairBits.counts[r0[k]] + kPairBits.counts[r1[k]] + kPairBits.counts[r2[k]] +
                      kPairBits.counts[r3[k]];
    out[0] = gamma[t >> 8];
    out[1] = gamma[t & 0xFF];
  }
}

}  // namespace

RasterRenderer::DrawBox RasterRenderer::DrawableBox() const {
  const RasterClip* clip = state_->GetClip();
  return {std::max(clip->GetXMinI(), 0), std::max(clip->GetYMinI(), 0),
          std::min(clip->GetXMaxI(), bitmap_->GetWidth() - 1), std::min(clip->GetYMaxI(), bitmap_->GetHeight() - 1)};
}

RasterError RasterRenderer::Fill(RasterPath* path, bool evenOdd) {
  return FillPathWith(path, evenOdd, state_->GetFillPattern(), state_->fillAlpha);
}

bool RasterRenderer::IsPathOutsideClip(const RasterPath& path) {
  const int32_t n = path.GetCount();
  const RasterPoint* pts = path.GetPoints();
  double xMin = 0, yMin = 0, xMax = -1, yMax = -1;
  bool any = false;
  for (int32_t i = 0; i < n; ++i) {
    const double x = RasterClampCoord(pts[i].x), y = RasterClampCoord(pts[i].y);
    if (std::isnan(x) || std::isnan(y)) continue;
    if (!any) {
      xMin = xMax = x;
      yMin = yMax = y;
      any = true;
      continue;
    }
    xMin = std::min(xMin, x);
    xMax = std::max(xMax, x);
    yMin = std::min(yMin, y);
    yMax = std::max(yMax, y);
  }
  if (!any) return true;  // no point that could be drawn
  const double* m = state_->transform;
  const double xs[2] = {xMin, xMax}, ys[2] = {yMin, yMax};
  double tx0 = 0, ty0 = 0, tx1 = 0, ty1 = 0;
  for (int32_t i = 0; i < 4; ++i) {
    const double x = xs[i & 1], y = ys[i >> 1];
    const double tx = m[0] * x + m[2] * y + m[4], ty = m[1] * x + m[3] * y + m[5];
    if (std::isnan(tx) || std::isnan(ty)) return false;  // leave it to the scan conversion
    if (i == 0 || tx < tx0) tx0 = tx;
    if (i == 0 || tx > tx1) tx1 = tx;
    if (i == 0 || ty < ty0) ty0 = ty;
    if (i == 0 || ty > ty1) ty1 = ty;
  }
  return state_->GetClip()->TestRect(RasterFloorToInt(tx0), RasterFloorToInt(ty0), RasterFloorToInt(tx1),
                                     RasterFloorToInt(ty1)) == kClipAllOutside;
}

RasterError RasterRenderer::FillPathWith(RasterPath* path, bool evenOdd, RasterPattern* pattern, double alpha) {
  if (path->GetCount() == 0) return kRasterEmptyPath;
  if (!pattern) pattern = state_->GetFillPattern();
  if (IsPathOutsideClip(*path)) {
    lastClipResult = kClipAllOutside;
    return kRasterOk;
  }
  if (state_->strokeAdjust && path->GetHintCount() == 0) AddRectangleHints(path);

  RasterClip* clip = state_->GetClip();
  const RasterEdgeBox visible{clip->GetXMinI(), clip->GetYMinI(), clip->GetXMaxI(), clip->GetYMaxI()};
  RasterEdgeList list(*path, state_->transform, state_->flatness, true, &visible,
                      evenOdd ? RasterEdgeRule::kEvenOdd : RasterEdgeRule::kNonzero);
  const bool aa = vectorAntialias_ && !inShading;
  if (aa) list.ScaleForAntiAlias();
  const int64_t rowMin = aa ? 4 * static_cast<int64_t>(clip->GetYMinI()) : clip->GetYMinI();
  const int64_t rowMax = aa ? 4 * static_cast<int64_t>(clip->GetYMaxI()) + 3 : clip->GetYMaxI();
  RasterEdgeScanner scanner(&list, evenOdd, ClampRow(rowMin), ClampRow(rowMax));

  int32_t xMin, yMin, xMax, yMax;
  if (aa) {
    scanner.GetAntiAliasBounds(&xMin, &yMin, &xMax, &yMax);
  } else {
    scanner.GetBounds(&xMin, &yMin, &xMax, &yMax);
  }
  const DrawBox box = DrawableBox();
  RasterClipResult result = kClipAllOutside;
  if (xMin <= xMax && yMin <= yMax) result = clip->TestRect(xMin, yMin, xMax, yMax);
  if (result != kClipAllOutside) {
    // Geometry left out for lying outside the clip still makes the fill partly clipped.
    if (scanner.HasPartialClip() || list.WasCut()) result = kClipPartial;
    RasterPipe pipe;
    PipeInit(&pipe, std::max(xMin, box.x0), std::max(yMin, box.y0), pattern, nullptr, RasterAlphaByte(alpha), aa,
             false);
    FillScannedRows(&scanner, aa, result, &pipe, box, std::max(yMin, box.y0), std::min(yMax, box.y1));
  }
  lastClipResult = result;
  return kRasterOk;
}

void RasterRenderer::FillScannedRows(RasterEdgeScanner* scanner, bool aa, RasterClipResult result, RasterPipe* pipe,
                                     const DrawBox& box, int32_t y0, int32_t y1) {
  RasterClip* clip = state_->GetClip();
  if (!aa) {
    for (int32_t y = y0; y <= y1; ++y) {
      int32_t x0, x1;
      while (scanner->NextSpan(y, &x0, &x1)) {
        if (result == kClipAllInside) {
          DrawSpanRun(pipe, x0, x1, y, true);
          continue;
        }
        x0 = std::max(x0, box.x0);
        x1 = std::min(x1, box.x1);
        if (x0 > x1) continue;
        const RasterClipResult span = clip->TestSpan(x0, x1, y);
        if (span != kClipAllOutside) DrawSpanRun(pipe, x0, x1, y, span == kClipAllInside);
      }
    }
    return;
  }
  RasterBitmap* buffer = aaBuffer_.get();
  const RasterShapeSetup setup = PipeShapeSetup(*pipe);
  for (int32_t y = y0; y <= y1; ++y) {
    int32_t x0, x1;
    scanner->RenderAntiAliasRows(buffer, &x0, &x1, y);
    if (x0 > x1) continue;
    if (result != kClipAllInside) clip->ClipAntiAliasRows(buffer, &x0, &x1, y);
    // Only columns x0..x1 of the buffer are defined, and only those inside the bitmap exist.
    x0 = std::max(x0, box.x0);
    x1 = std::min(x1, box.x1);
    if (x0 <= x1) DrawCoverageRow(pipe, setup, x0, x1, y);
  }
  aaBufferRow = -1;  // the buffer no longer holds any row's clip samples
}

void RasterRenderer::DrawCoverageRow(RasterPipe* p, const RasterShapeSetup& setup, int32_t x0, int32_t x1,
                                     int32_t y) {
  const uint8_t* data = aaBuffer_->GetData();
  const int64_t stride = aaBuffer_->GetRowSize();
  const uint8_t* r0 = data;
  const uint8_t* r1 = data + stride;
  const uint8_t* r2 = data + 2 * stride;
  const uint8_t* r3 = data + 3 * stride;
  // The row is taken 16 pixels (8 bytes of each sub-row) at a time: a word whose samples are all set is
  // full coverage and one with none empty, so neither goes through the gamma table; only mixed words get
  // per-pixel coverage. Consecutive words of one kind are drawn as one run. Only the columns x0..x1 are
  // defined, so a byte is read only when both its columns are, and the edges are taken pixel by pixel.
  enum RunKind { kRunEmpty, kRunFull, kRunMixed };
  uint8_t* shape = shapeRow_.data() - x0;
  int32_t first = -1, last = -1;
  PipeSetPosition(p, x0, y);
  RunKind kind = kRunEmpty;
  int32_t runStart = x0;
  // Draws the pending run, runStart up to end (exclusive). Steps that leave trailing empty pixels behind
  // may not move the pipe all the way, so the pipe is caught up before each run.
  const auto flush = [&](int32_t end) {
    const int32_t n = end - runStart;
    if (kind == kRunEmpty || n <= 0) return;
    if (p->x < runStart) PipeSkip(p, runStart - p->x);
    if (kind == kRunFull && (setup.solid || setup.components)) {
      if (setup.solid) {
        PipeRunSolidSpan(p, n);
      } else {
        PipeRunFullCoverage(p, setup, n);
      }
      if (first < 0) first = runStart;
      last = end - 1;
      return;
    }
    if (kind == kRunFull) std::memset(shape + runStart, 255, static_cast<size_t>(n));
    PipeRunShapes(p, setup, shape + runStart, n, &first, &last);
  };
  const auto begin = [&](RunKind k, int32_t at) {
    if (k == kind) return;
    flush(at);
    kind = k;
    runStart = at;
  };
  int32_t x = x0;
  if (x & 1) {
    const int32_t k = x >> 1;
    begin(kRunMixed, x);
    shape[x++] = aaGamma_[kRasterNibbleBits[r0[k] & 0x0F] + kRasterNibbleBits[r1[k] & 0x0F] +
                          kRasterNibbleBits[r2[k] & 0x0F] + kRasterNibbleBits[r3[k] & 0x0F]];
  }
  for (; x + 15 <= x1; x += 16) {
    const int32_t k = x >> 1;
    uint64_t w0, w1, w2, w3;
    std::memcpy(&w0, r0 + k, sizeof w0);
    std::memcpy(&w1, r1 + k, sizeof w1);
    std::memcpy(&w2, r2 + k, sizeof w2);
    std::memcpy(&w3, r3 + k, sizeof w3);
    const uint64_t all = w0 & w1 & w2 & w3, any = w0 | w1 | w2 | w3;
    if (all == ~uint64_t{0}) {
      begin(kRunFull, x);
    } else if (any == 0) {
      begin(kRunEmpty, x);
    } else if constexpr (std::endian::native == std::endian::little) {
      // The pairs at either end that are wholly full or empty (an edge crossing the word) join the runs
      // beside them; only the pairs between take the coverage per pixel.
      const uint64_t notFull = RasterNonZeroBytes(~all), notEmpty = RasterNonZeroBytes(any);
      const int32_t leadFull = std::countr_zero(notFull) / 8, leadEmpty = std::countr_zero(notEmpty) / 8;
      const int32_t trailFull = std::countl_zero(notFull) / 8, trailEmpty = std::countl_zero(notEmpty) / 8;
      const int32_t lead = std::max(leadFull, leadEmpty), trail = std::max(trailFull, trailEmpty);
      if (lead) begin(leadFull ? kRunFull : kRunEmpty, x);
      if (lead + trail < 8) {
        begin(kRunMixed, x + 2 * lead);
        CoverageOfPairs(r0 + k + lead, r1 + k + lead, r2 + k + lead, r3 + k + lead, 8 - lead - trail, aaGamma_,
                        shape + x + 2 * lead);
      }
      if (trail) begin(trailFull ? kRunFull : kRunEmpty, x + 16 - 2 * trail);
    } else {
      begin(kRunMixed, x);
      CoverageOfPairs(r0 + k, r1 + k, r2 + k, r3 + k, 8, aaGamma_, shape + x);
    }
  }
  if (x < x1) {
    // The last pairs before a lone final column.
    const int32_t pairs = (x1 - x + 1) >> 1, k = x >> 1;
    begin(kRunMixed, x);
    CoverageOfPairs(r0 + k, r1 + k, r2 + k, r3 + k, pairs, aaGamma_, shape + x);
    x += 2 * pairs;
  }
  if (x == x1) {
    const int32_t k = x >> 1;
    begin(kRunMixed, x);
    shape[x] = aaGamma_[kRasterNibbleBits[r0[k] >> 4] + kRasterNibbleBits[r1[k] >> 4] +
                        kRasterNibbleBits[r2[k] >> 4] + kRasterNibbleBits[r3[k] >> 4]];
  }
  flush(x1 + 1);
  ExtendModifiedSpan(first, last, y);
}

void RasterRenderer::DrawSpanRun(RasterPipe* p, int32_t x0, int32_t x1, int32_t y, bool noClip) {
  // Spans are cut to the clip rectangle and the bitmap whatever the caller tested: rounding can put a span
  // end one pixel past the box that was tested.
  const DrawBox box = DrawableBox();
  if (y < box.y0 || y > box.y1) return;
  x0 = std::max(x0, box.x0);
  x1 = std::min(x1, box.x1);
  if (x0 > x1) return;
  PipeSetPosition(p, x0, y);
  if (noClip) {
    if (!p->useShape && PipeCanRunSolid(*p)) {
      PipeRunSolidSpan(p, x1 - x0 + 1);
    } else {
      PipeRunSteps(p, nullptr, x1 - x0 + 1);
    }
    ExtendModifiedSpan(x0, x1, y);
    return;
  }
  RasterClip* clip = state_->GetClip();
  int32_t first = -1, last = -1;
  for (int32_t x = x0; x <= x1; ++x) {
    if (clip->Contains(x, y)) {
      (this->*(p->run))(p);
      if (first < 0) first = x;
      last = x;
    } else {
      PipeAdvance(p);
    }
  }
  ExtendModifiedSpan(first, last, y);
}

RasterError RasterRenderer::FillCharacter(double x, double y, int32_t code, RasterFont* font) {
  const double* m = state_->transform;
  const double tx = m[0] * x + m[2] * y + m[4], ty = m[1] * x + m[3] * y + m[5];
  if (!std::isfinite(tx) || !std::isfinite(ty)) {
    lastClipResult = kClipAllOutside;  // no pixel to put the glyph at
    return kRasterOk;
  }
  if (!font) return kRasterNoGlyph;
  // A quarter-pixel fraction completes the floor where the font places glyphs by it. Where it does not
  // (vertically always, horizontally for large or one-bit glyphs), the origin goes to the nearest pixel:
  // a floor there would draw text up to a pixel above and left of graphics at the same coordinates.
  const bool byQuarter = font->PlacesByQuarterPixel();
  const int32_t x0 = RasterFloorToInt(byQuarter ? tx : tx + 0.5), y0 = RasterFloorToInt(ty + 0.5);
  // Far off the page the clamped pixel leaves a fraction out of range.
  const int32_t xFraction = byQuarter ? std::clamp(RasterFloorToInt((tx - x0) * 4), 0, 3) : 0;
  RasterGlyphBitmap glyph;
  if (!font->GetGlyph(code, xFraction, 0, &glyph)) return kRasterNoGlyph;
  return FillGlyphAtPixel(x0, y0, glyph);
}

RasterError RasterRenderer::FillGlyph(double x, double y, const RasterGlyphBitmap* glyph) {
  if (!glyph) return kRasterNoGlyph;
  const double* m = state_->transform;
  const double tx = m[0] * x + m[2] * y + m[4], ty = m[1] * x + m[3] * y + m[5];
  if (!std::isfinite(tx) || !std::isfinite(ty)) {
    lastClipResult = kClipAllOutside;
    return kRasterOk;
  }
  // The bitmap has its origin on a pixel corner: the nearest one to the point.
  return FillGlyphAtPixel(RasterFloorToInt(tx + 0.5), RasterFloorToInt(ty + 0.5), *glyph);
}

RasterError RasterRenderer::FillGlyphAtPixel(int32_t x0, int32_t y0, const RasterGlyphBitmap& glyph) {
  const int32_t w = glyph.width, h = glyph.height;
  if (w <= 0 || h <= 0 || !glyph.data) {
    lastClipResult = kClipAllOutside;
    return kRasterOk;
  }
  // The glyph's pixel rectangle in 64 bits; clamped for the test, which the clip (inside the bitmap) answers
  // the same way.
  const int64_t left = static_cast<int64_t>(x0) - glyph.x, top = static_cast<int64_t>(y0) - glyph.y;
  const int64_t right = left + w - 1, bottom = top + h - 1;
  RasterClip* clip = state_->GetClip();
  const RasterClipResult result = clip->TestRect(ClampRow(left), ClampRow(top), ClampRow(right), ClampRow(bottom));
  lastClipResult = result;
  if (result == kClipAllOutside) return kRasterOk;

  RasterPipe pipe;
  const DrawBox box = DrawableBox();
  const int64_t c0 = std::max<int64_t>(0, box.x0 - left), c1 = std::min<int64_t>(w - 1, box.x1 - left);
  const int64_t r0 = std::max<int64_t>(0, box.y0 - top), r1 = std::min<int64_t>(h - 1, box.y1 - top);
  if (c0 > c1 || r0 > r1) return kRasterOk;
  // Inside the box only clip paths can leave pixels out: a clip of the rectangle alone needs no test.
  const bool perPixel = result != kClipAllInside && clip->HasShapes();
  const int32_t px0 = static_cast<int32_t>(left + c0), px1 = static_cast<int32_t>(left + c1);
  const int32_t count = px1 - px0 + 1;
  PipeInit(&pipe, px0, static_cast<int32_t>(top + r0), state_->GetFillPattern(), nullptr,
           RasterAlphaByte(state_->fillAlpha), glyph.antiAliased, false);
  const RasterShapeSetup setup = PipeShapeSetup(pipe);
  const int64_t rowBytes = glyph.antiAliased ? w : (static_cast<int64_t>(w) + 7) >> 3;
  for (int64_t r = r0; r <= r1; ++r) {
    const int32_t y = static_cast<int32_t>(top + r);
    const uint8_t* row = glyph.data + r * rowBytes;
    const bool testRow = perPixel && clip->TestSpan(px0, px1, y) != kClipAllInside;
    // The row's coverage: the glyph's own bytes where they can be used as they are, else a copy (bits
    // widened to 0 or 255) with the pixels outside the clip cleared.
    const uint8_t* shape = row + c0;
    if (!glyph.antiAliased || testRow) {
      uint8_t* copy = shapeRow_.data();
      for (int64_t c = c0; c <= c1; ++c) {
        copy[c - c0] = glyph.antiAliased ? row[c] : ((row[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0);
      }
      if (testRow) {
        for (int32_t i = 0; i < count; ++i) {
          if (copy[i] && !clip->Contains(px0 + i, y)) copy[i] = 0;
        }
      }
      shape = copy;
    }
    int32_t rowFirst = -1, rowLast = -1;
    if (r == r0) {
      PipeSetPosition(&pipe, px0, y);
    } else {
      PipeNextRow(&pipe, setup, px0);
    }
    PipeRunShapes(&pipe, setup, shape, count, &rowFirst, &rowLast);
    ExtendModifiedSpan(rowFirst, rowLast, y);
  }
  return kRasterOk;
}
