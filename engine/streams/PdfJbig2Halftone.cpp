// Pattern dictionaries and halftone regions of the bi-level decoder.
#include <memory>
#include <utility>
#include <vector>

#include "engine/document/ReportError.h"
#include "engine/streams/PdfJbig2Bitmap.h"
#include "engine/streams/PdfJbig2Internal.h"

namespace {

// Gray values of more bits, or more patterns, than this only come from damaged data.
constexpr uint32_t kMaxPatterns = 1u << 16;

}  // namespace

// Decodes every pattern as one generic bitmap with the patterns side by side, then cuts it into
// equal slices that become the dictionary's entries, indexed by gray value and stored under this
// segment's number.
void PdfJbig2Decoder::ReadPatternDictionarySegment(uint32_t segment, uint32_t length) {
  uint32_t flags, width, height, grayMax;
  if (!ReadUByte(&flags) || !ReadUByte(&width) || !ReadUByte(&height) || !ReadULong(&grayMax)) {
    ReportError(1, -1, "truncated pattern dictionary");
    return;
  }
  // Computed in 64 bits so that a gray maximum of 0xFFFFFFFF gives 2^32 instead of wrapping to
  // zero; the check below then rejects it.
  const uint64_t count = static_cast<uint64_t>(grayMax) + 1;
  // Rejects the dictionary before any decoding when a pattern is empty or the collective bitmap
  // would be too large; every product stays in 64 bits.
  if (width == 0 || height == 0 || count > kMaxPatterns || !jbig2::BitmapSizeOk(count * width, height) ||
      count * width * height > jbig2::kMaxSymbolPixels) {
    ReportError(1, -1, "pattern dictionary size out of range");
    return;
  }
  GenericParams p;
  // Flag bit 0 selects MMR and bits 1-2 the template.
  p.mmr = flags & 1;
  p.templ = static_cast<int>((flags >> 1) & 3);
  p.width = static_cast<int>(count * width);
  p.height = static_cast<int>(height);
  // The first adaptive pixel sits one pattern width to the left, on the same row, so each
  // pattern's context reaches into the pattern decoded before it.
  p.atx[0] = -static_cast<int>(width);
  p.aty[0] = 0;
  p.atx[1] = -3;
  p.aty[1] = -1;
  p.atx[2] = 2;
  p.aty[2] = -2;
  p.atx[3] = -2;
  p.aty[3] = -2;
  // The seven header bytes read above (flags, width, height, four-byte gray maximum) come before
  // the MMR data.
  p.mmrDataLength = static_cast<int64_t>(length) - 7;
  // Arithmetic decoding starts with fresh contexts for this template; MMR needs neither step.
  if (!p.mmr) {
    ResetGenericStats(p.templ, nullptr);
    StartArithmetic();
  }
  const std::unique_ptr<PdfJbig2Bitmap> collective = ReadGenericBitmap(p);
  auto dictionary = std::make_unique<PdfJbig2PatternDictionary>(segment, static_cast<uint32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    // Pattern i is the slice starting at x = i * width: with width 4 and a gray maximum of 3, the
    // collective bitmap is 16 pixels wide and pattern 2 covers columns 8 to 11.
    dictionary->SetBitmap(i, collective->GetSlice(static_cast<int>(i * width), 0, static_cast<int>(width),
                                                  static_cast<int>(height)));
  }
  AddSegment(std::move(dictionary));
}

void PdfJbig2Decoder::ReadHalftoneRegionSegment(uint32_t segment, bool immediate, const uint32_t* refs,
                                                uint32_t count) {
  uint32_t w, h, flags, gridW, gridH, vxU, vyU;
  int x, y, gridX, gridY, op;
  if (!ReadRegionInfo(&w, &h, &x, &y, &op) || !ReadUByte(&flags) || !ReadULong(&gridW) || !ReadULong(&gridH) ||
      !ReadLong(&gridX) || !ReadLong(&gridY) || !ReadUWord(&vxU) || !ReadUWord(&vyU)) {
    ReportError(1, -1, "truncated halftone region");
    return;
  }
  // Flag bits: 0 MMR, 1-2 template, 3 skip cells outside the region, 4-6 combination operator, 7
  // default pixel.
  const bool mmr = flags & 1;
  const int templ = static_cast<int>((flags >> 1) & 3);
  const bool skip = (flags >> 3) & 1;
  const int patternOp = static_cast<int>((flags >> 4) & 7);
  const int defaultPixel = static_cast<int>((flags >> 7) & 1);
  // The grid may have at most 65536 more cells than the region has pixels, which bounds the
  // bit-plane decoding by the region's size.
  if (!jbig2::BitmapSizeOk(w, h) || !jbig2::RegionFitsPage(w, h, pageWidth_, currentPageHeight_) ||
      !jbig2::BitmapSizeOk(gridW, gridH) ||
      static_cast<uint64_t>(gridW) * gridH > static_cast<uint64_t>(w) * h + (uint64_t{1} << 16)) {
    ReportError(1, -1, "halftone region size out of range");
    return;
  }
  if (count != 1) {
    ReportError(1, -1, "halftone region needs exactly one pattern dictionary");
    return;
  }
  PdfJbig2Segment* s = FindSegment(refs[0]);
  // The single referred segment must already be decoded as a pattern dictionary.
  if (!s || s->GetType() != kJbig2PatternDictionary) {
    ReportError(1, -1, "halftone region without its pattern dictionary");
    return;
  }
  auto* patterns = static_cast<PdfJbig2PatternDictionary*>(s);
  const uint32_t numPatterns = patterns->GetSize();
  // An empty dictionary leaves this segment with no region placed.
  if (numPatterns == 0 || !patterns->GetBitmap(0)) return;
  // bits is the smallest count with 2^bits >= numPatterns: 5 patterns need 3 planes, while a
  // single pattern needs none and every gray value stays 0.
  int bits = 0;
  while ((uint64_t{1} << bits) < numPatterns) ++bits;
  const int patternW = patterns->GetBitmap(0)->GetWidth();
  const int patternH = patterns->GetBitmap(0)->GetHeight();
  const int vx = static_cast<int>(vxU), vy = static_cast<int>(vyU);
  if (!mmr) {
    ResetGenericStats(templ, nullptr);
    StartArithmetic();
  }
  auto region = std::make_unique<PdfJbig2Bitmap>(0, static_cast<int>(w), static_cast<int>(h));
  region->Fill(defaultPixel);
  const int gw = static_cast<int>(gridW), gh = static_cast<int>(gridH);
  // Grid positions are in 1/256 pixel, m counting rows and n columns: with origin 0, vx 1024 and
  // vy 0, cell m 2, n 3 lands at x 3*1024>>8 = 12, y 2*1024>>8 = 8.
  auto cellX = [&](int m, int n) { return static_cast<int64_t>(gridX) + static_cast<int64_t>(m) * vy + static_cast<int64_t>(n) * vx; };
  auto cellY = [&](int m, int n) { return static_cast<int64_t>(gridY) + static_cast<int64_t>(m) * vx - static_cast<int64_t>(n) * vy; };
  std::unique_ptr<PdfJbig2Bitmap> skipBitmap;
  // A set pixel marks a cell whose pattern would lie wholly outside the region; the bit-plane
  // decoder and the drawing loop both leave it out.
  if (skip) {
    skipBitmap = std::make_unique<PdfJbig2Bitmap>(0, gw, gh);
    skipBitmap->ClearToZero();
    for (int m = 0; m < gh; ++m) {
      for (int n = 0; n < gw; ++n) {
        // The cell's pixel position, then its pattern's extent in pixels.
        const int64_t cx = cellX(m, n) >> 8, cy = cellY(m, n) >> 8;
        if (cx + patternW <= 0 || cx >= static_cast<int64_t>(w) || cy + patternH <= 0 || cy >= static_cast<int64_t>(h)) {
          skipBitmap->SetPixel(n, m);
        }
      }
    }
  }
  // Gray values from the Gray-coded bit planes, most significant first.
  std::vector<uint32_t> gray(static_cast<size_t>(gw) * gh, 0);
  GenericParams p;
  p.mmr = mmr;
  p.width = gw;
  p.height = gh;
  p.templ = templ;
  p.skip = skipBitmap.get();
  // The first adaptive pixel depends on the template; the other three are fixed.
  p.atx[0] = templ <= 1 ? 3 : 2;
  p.aty[0] = -1;
  p.atx[1] = -3;
  p.aty[1] = -1;
  p.atx[2] = 2;
  p.aty[2] = -2;
  p.atx[3] = -2;
  p.aty[3] = -2;
  // All planes share the contexts reset once above and the same skip bitmap.
  for (int plane = bits - 1; plane >= 0; --plane) {
    const std::unique_ptr<PdfJbig2Bitmap> b = ReadGenericBitmap(p);
    for (int m = 0; m < gh; ++m) {
      for (int n = 0; n < gw; ++n) {
        uint32_t& g = gray[static_cast<size_t>(m) * gw + n];
        // Gray code becomes binary as it goes: each new bit is the plane bit XOR the binary bit
        // before it, so planes 1 then 1 give 1, then (1 << 1) | (1 ^ 1) = 2.
        g = (g << 1) | (static_cast<uint32_t>(b->GetPixel(n, m)) ^ (g & 1));
      }
    }
  }
  // Each drawn cell costs its pattern's full area wherever it lands; a 100 by 100 region allows
  // 160000 plus 2^22 pixels.
  uint64_t budget = jbig2::DrawingBudget(w, h);
  const uint64_t cellArea = static_cast<uint64_t>(patternW) * static_cast<uint64_t>(patternH);
  for (int m = 0; m < gh; ++m) {
    for (int n = 0; n < gw; ++n) {
      if (skipBitmap && skipBitmap->GetPixel(n, m)) continue;
      // Past the budget the remaining cells are dropped and what was drawn is still placed;
      // setting m to gh also ends the outer loop.
      if (cellArea > budget) {
        ReportError(1, -1, "halftone region draws far more than its area");
        m = gh;
        break;
      }
      // Charged before the lookup, so cells whose gray value names no pattern still count.
      budget -= cellArea;
      // A gray value past the patterns names none: the cell draws nothing.
      PdfJbig2Bitmap* pattern = patterns->GetBitmap(gray[static_cast<size_t>(m) * gw + n]);
      if (!pattern) continue;
      const int64_t px = cellX(m, n) >> 8, py = cellY(m, n) >> 8;
      // Positions outside int range cannot be passed to Combine, so those cells are left out.
      if (px > -0x7FFFFFFF && px < 0x7FFFFFFF && py > -0x7FFFFFFF && py < 0x7FFFFFFF) {
        region->Combine(pattern, static_cast<int>(px), static_cast<int>(py), patternOp);
      }
    }
  }
  PlaceRegion(std::move(region), segment, immediate, x, y, op);
}
