// Generic and refinement regions of the bi-level decoder: the arithmetic template procedures, MMR bitmaps and
// the segments that use them directly.
#include <algorithm>
#include <cstring>
#include <memory>

#include "base/CheckedAlloc.h"
#include "engine/document/ReportError.h"
#include "engine/streams/PdfFaxCodes.h"
#include "engine/streams/PdfJbig2Bitmap.h"
#include "engine/streams/PdfJbig2Internal.h"

namespace {

// The context of a typical-prediction bit, per template.
constexpr uint32_t kGenericSltp[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
constexpr uint32_t kRefinementSltp[2] = {0x0010, 0x0008};

// The fixed neighbourhood of each template, per row above: the columns the window spans relative to x.
struct RowWindow {
  int lo;
  int hi;  // the entering column; -1 .. -hi for the current row
};

}  // namespace

std::unique_ptr<PdfJbig2Bitmap> PdfJbig2Decoder::ReadGenericBitmap(const GenericParams& p) {
  if (p.mmr) return ReadMmrBitmap(p.width, p.height, p.mmrDataLength);
  auto holder = std::make_unique<PdfJbig2Bitmap>(0, p.width, p.height);
  PdfJbig2Bitmap* const bitmap = holder.get();
  PdfArithmeticContexts* const contexts = genericContexts_.get();
  bitmap->ClearToZero();
  const int w = p.width;
  const int t = p.templ & 3;
  // Windows of the rows two above and one above, and the width of the current row's window.
  static const RowWindow kTwoUp[4] = {{-1, 1}, {-1, 2}, {-1, 1}, {0, -1}};
  static const RowWindow kOneUp[4] = {{-2, 2}, {-2, 2}, {-2, 1}, {-3, 1}};
  static const int kCurrent[4] = {4, 3, 2, 4};
  const RowWindow two = kTwoUp[t];
  const RowWindow one = kOneUp[t];
  const uint32_t twoMask = t == 3 ? 0 : (1u << (two.hi - two.lo + 1)) - 1;
  const uint32_t oneMask = (1u << (one.hi - one.lo + 1)) - 1;
  const uint32_t curMask = (1u << kCurrent[t]) - 1;
  const int atCount = t == 0 ? 4 : 1;
  bool ltp = false;
  for (int y = 0; y < p.height; ++y) {
    if (p.tpgdon) {
      if (arith_.DecodeBit(kGenericSltp[t], contexts)) ltp = !ltp;
      if (ltp) {
        if (y > 0) bitmap->DuplicateRow(y, y - 1);
        continue;
      }
    }
    PdfJbig2PixelReader twoUp(bitmap, two.lo, y - 2);
    PdfJbig2PixelReader oneUp(bitmap, one.lo, y - 1);
    uint32_t c2 = 0, c1 = 0, c0 = 0;
    if (t != 3) {
      for (int i = two.lo; i < two.hi; ++i) c2 = (c2 << 1) | static_cast<uint32_t>(twoUp.Next());
    }
    for (int i = one.lo; i < one.hi; ++i) c1 = (c1 << 1) | static_cast<uint32_t>(oneUp.Next());
    // Adaptive pixels run along their rows too: the bitmap starts cleared and is decoded in order, so a pixel
    // not decoded yet (at or after the current one, or below) reads 0 as it should.
    PdfJbig2PixelReader at0(bitmap, p.atx[0], y + p.aty[0]);
    PdfJbig2PixelReader at1(atCount > 1 ? bitmap : nullptr, p.atx[1], y + p.aty[1]);
    PdfJbig2PixelReader at2(atCount > 1 ? bitmap : nullptr, p.atx[2], y + p.aty[2]);
    PdfJbig2PixelReader at3(atCount > 1 ? bitmap : nullptr, p.atx[3], y + p.aty[3]);
    uint8_t* row = bitmap->Row(y);
    for (int x = 0; x < w; ++x) {
      if (t != 3) c2 = ((c2 << 1) | static_cast<uint32_t>(twoUp.Next())) & twoMask;
      c1 = ((c1 << 1) | static_cast<uint32_t>(oneUp.Next())) & oneMask;
      const uint32_t a[4] = {static_cast<uint32_t>(at0.Next()), static_cast<uint32_t>(at1.Next()),
                             static_cast<uint32_t>(at2.Next()), static_cast<uint32_t>(at3.Next())};
      int bit = 0;
      if (!(p.skip && p.skip->GetPixel(x, y))) {
        uint32_t cx;
        switch (t) {
          case 0:
            cx = c0 | (a[0] << 4) | (c1 << 5) | (a[1] << 10) | (a[2] << 11) | (c2 << 12) | (a[3] << 15);
            break;
          case 1:
            cx = c0 | (a[0] << 3) | (c1 << 4) | (c2 << 9);
            break;
          case 2:
            cx = c0 | (a[0] << 2) | (c1 << 3) | (c2 << 7);
            break;
          default:
            cx = c0 | (a[0] << 4) | (c1 << 5);
            break;
        }
        bit = arith_.DecodeBit(cx, contexts);
        if (bit) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
      c0 = ((c0 << 1) | static_cast<uint32_t>(bit)) & curMask;
    }
  }
  return holder;
}

namespace {

// The changing elements of one MMR row, grown as the row needs them.
class ChangingElements {
 public:
  ~ChangingElements() { CheckedFree(data_); }
  int& operator[](int i) { return data_[i]; }
  void Ensure(int n) {
    if (n <= capacity_) return;
    int64_t want = capacity_ ? static_cast<int64_t>(capacity_) * 2 : 64;
    if (want < n) want = n;
    if (want > 0x7FFFFFFF / 4) throw AllocException();
    data_ = CheckedReallocArrayOf(data_, static_cast<int32_t>(want));
    capacity_ = static_cast<int>(want);
  }

 private:
  int* data_ = nullptr;
  int capacity_ = 0;
};

}  // namespace

std::unique_ptr<PdfJbig2Bitmap> PdfJbig2Decoder::ReadMmrBitmap(int w, int h, int64_t dataLength) {
  auto holder = std::make_unique<PdfJbig2Bitmap>(0, w, h);
  PdfJbig2Bitmap* const bitmap = holder.get();
  bitmap->ClearToZero();
  mmr_.Reset();
  // Changing elements: even positions turn white to black, odd ones black to white.
  ChangingElements coding, reference;
  coding.Ensure(4);
  reference.Ensure(4);
  int codingCount = 0;
  auto readRun = [&](bool black) -> int64_t {
    int64_t run = 0;
    for (;;) {
      int code = black ? mmr_.GetBlackCode() : mmr_.GetWhiteCode();
      if (code < 0) {
        ReportError(1, -1, "bad run-length code in MMR data");
        mmr_.SkipBit();
        code = 1;
      }
      run += code;
      if (run > w) run = w;
      if (code < 64) return run;
    }
  };
  for (int y = 0; y < h; ++y) {
    // The row above, closed by the width (twice, so that b2 always exists).
    int n = 0;
    reference.Ensure(codingCount + 3);
    while (n < codingCount && coding[n] < w) {
      reference[n] = coding[n];
      ++n;
    }
    reference[n] = reference[n + 1] = reference[n + 2] = w;
    const int refLast = n + 1;
    codingCount = 0;
    int64_t a0 = -1;
    int color = 0;
    int refPos = 0;  // the first reference element right of a0
    auto add = [&](int64_t a1) {
      const int64_t last = codingCount > 0 ? coding[codingCount - 1] : 0;
      if (a1 > w) {
        ReportError(1, -1, "MMR row past its width");
        a1 = w;
      }
      if (a1 < last) {
        ReportError(1, -1, "MMR element left of the row so far");
        a1 = last;
      }
      coding.Ensure(codingCount + 2);
      coding[codingCount++] = static_cast<int>(a1);
    };
    while (a0 < w) {
      while (refPos < refLast && reference[refPos] <= a0) ++refPos;
      int b1 = refPos;
      if ((b1 & 1) != color && b1 < refLast) ++b1;
      const int mode = mmr_.Get2DCode();
      if (mode == kFaxPass) {
        a0 = reference[b1 + 1];
      } else if (mode == kFaxHorizontal) {
        const int64_t start = a0 < 0 ? 0 : a0;
        const int64_t a1 = start + readRun(color != 0);
        const int64_t a2 = a1 + readRun(color == 0);
        add(a1);
        add(a2);
        a0 = coding[codingCount - 1];
      } else if (mode >= kFaxVertical0 && mode <= kFaxVerticalL3) {
        static const int kOffset[] = {0, 0, 0, 1, -1, 2, -2, 3, -3};
        add(static_cast<int64_t>(reference[b1]) + kOffset[mode]);
        a0 = coding[codingCount - 1];
        color ^= 1;
      } else {
        // A code that cannot be read ends the row, white from a0 on. The colour holds up to a0, which after a
        // pass is its b2: an open black run ends there (and one that ends where it began is dropped).
        if (color) {
          if (a0 > coding[codingCount - 1]) add(a0);
          else --codingCount;
        }
        break;
      }
    }
    // Black runs lie between pairs of elements; an odd last element, left only by codes that reached the width
    // (a pass to the end keeps the colour), runs black to the row end.
    uint8_t* row = bitmap->Row(y);
    for (int i = 0; i < codingCount; i += 2) {
      const int x0 = coding[i];
      const int x1 = i + 1 < codingCount ? coding[i + 1] : w;
      for (int x = x0; x < x1; ++x) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
  if (dataLength >= 0) {
    mmr_.SkipTo(static_cast<uint32_t>(dataLength > 0xFFFFFFFF ? 0xFFFFFFFF : dataLength));
  } else if (mmr_.Get24Bits() != 0x001001) {
    ReportError(1, -1, "missing end-of-block code after MMR data");
  }
  return holder;
}

std::unique_ptr<PdfJbig2Bitmap> PdfJbig2Decoder::ReadRefinementBitmap(const RefinementParams& p) {
  auto holder = std::make_unique<PdfJbig2Bitmap>(0, p.width, p.height);
  PdfJbig2Bitmap* const bitmap = holder.get();
  PdfArithmeticContexts* const contexts = refinementContexts_.get();
  bitmap->ClearToZero();
  const PdfJbig2Bitmap* ref = p.reference;
  const int t = p.templ & 1;
  bool ltp = false;
  for (int y = 0; y < p.height; ++y) {
    if (p.tpgron && arith_.DecodeBit(kRefinementSltp[t], contexts)) ltp = !ltp;
    const int ry = y - p.dy;
    for (int x = 0; x < p.width; ++x) {
      const int rx = x - p.dx;
      if (ltp) {
        // Typical prediction: a pixel inside a uniform 3 x 3 reference area takes its value undecoded.
        int sum = 0;
        for (int j = -1; j <= 1; ++j) {
          for (int i = -1; i <= 1; ++i) sum += ref->GetPixel(rx + i, ry + j);
        }
        if (sum == 0) continue;
        if (sum == 9) {
          bitmap->SetPixel(x, y);
          continue;
        }
      }
      uint32_t cx;
      if (t == 0) {
        cx = static_cast<uint32_t>(ref->GetPixel(rx + 1, ry + 1)) | (ref->GetPixel(rx, ry + 1) << 1) |
             (ref->GetPixel(rx - 1, ry + 1) << 2) | (ref->GetPixel(rx + 1, ry) << 3) | (ref->GetPixel(rx, ry) << 4) |
             (ref->GetPixel(rx - 1, ry) << 5) | (ref->GetPixel(rx + 1, ry - 1) << 6) |
             (ref->GetPixel(rx, ry - 1) << 7) | (ref->GetPixel(rx + p.atx[1], ry + p.aty[1]) << 8) |
             (bitmap->GetPixel(x - 1, y) << 9) | (bitmap->GetPixel(x + 1, y - 1) << 10) |
             (bitmap->GetPixel(x, y - 1) << 11) | (bitmap->GetPixel(x + p.atx[0], y + p.aty[0]) << 12);
      } else {
        cx = static_cast<uint32_t>(ref->GetPixel(rx + 1, ry + 1)) | (ref->GetPixel(rx, ry + 1) << 1) |
             (ref->GetPixel(rx + 1, ry) << 2) | (ref->GetPixel(rx, ry) << 3) | (ref->GetPixel(rx - 1, ry) << 4) |
             (ref->GetPixel(rx, ry - 1) << 5) | (bitmap->GetPixel(x - 1, y) << 6) |
             (bitmap->GetPixel(x + 1, y - 1) << 7) | (bitmap->GetPixel(x, y - 1) << 8) |
             (bitmap->GetPixel(x - 1, y - 1) << 9);
      }
      if (arith_.DecodeBit(cx, contexts)) bitmap->SetPixel(x, y);
    }
  }
  return holder;
}

void PdfJbig2Decoder::ReadGenericRegionSegment(uint32_t segment, bool immediate, uint32_t length) {
  uint32_t w, h, flags;
  int x, y, op;
  if (!ReadRegionInfo(&w, &h, &x, &y, &op) || !ReadUByte(&flags)) {
    ReportError(1, -1, "truncated generic region");
    return;
  }
  GenericParams p;
  p.mmr = flags & 1;
  p.templ = static_cast<int>((flags >> 1) & 3);
  p.tpgdon = (flags >> 3) & 1;
  if (!p.mmr) {
    const int pairs = p.templ == 0 ? 4 : 1;
    for (int i = 0; i < pairs; ++i) {
      if (!ReadByte(&p.atx[i]) || !ReadByte(&p.aty[i])) {
        ReportError(1, -1, "truncated generic region");
        return;
      }
    }
  }
  if (!jbig2::BitmapSizeOk(w, h) || !jbig2::RegionFitsPage(w, h, pageWidth_, currentPageHeight_)) {
    ReportError(1, -1, "generic region size out of range");
    return;
  }
  // A region that lands wholly beside the page shows nothing: its data are passed over when their length is
  // known. The regions decoded for one page together may cover it a few times at most; beyond that a stream
  // of many small segments would make a tiny input decode for minutes.
  const int64_t right = int64_t{x} + w, bottom = int64_t{y} + h;
  const bool besidePage = x >= static_cast<int64_t>(pageWidth_) || right <= 0 || bottom <= 0;
  if (immediate && length != 0xFFFFFFFF && page_ && besidePage) {
    SkipSegmentData(length - std::min(length, byteCounter_));
    return;
  }
  const uint64_t area = uint64_t{w} * h;
  if (regionPixels_ + area > jbig2::DrawingBudget(pageWidth_, std::max<uint64_t>(currentPageHeight_, h))) {
    ReportError(1, -1, "generic regions cover far more than their page");
    return;
  }
  regionPixels_ += area;
  p.width = static_cast<int>(w);
  p.height = static_cast<int>(h);
  if (p.mmr) {
    p.mmrDataLength = length == 0xFFFFFFFF ? -1 : static_cast<int64_t>(length) - 18;
  } else {
    ResetGenericStats(p.templ, nullptr);
    StartArithmetic();
  }
  PlaceRegion(ReadGenericBitmap(p), segment, immediate, x, y, op);
  if (immediate && length == 0xFFFFFFFF) {
    uint32_t rows;
    ReadULong(&rows);  // the row count that ends a region of unknown length
  }
}

void PdfJbig2Decoder::ReadRefinementRegionSegment(uint32_t segment, bool immediate, const uint32_t* refs,
                                                  uint32_t count) {
  uint32_t w, h, flags;
  int x, y, op;
  if (!ReadRegionInfo(&w, &h, &x, &y, &op) || !ReadUByte(&flags)) {
    ReportError(1, -1, "truncated refinement region");
    return;
  }
  RefinementParams p;
  p.templ = static_cast<int>(flags & 1);
  p.tpgron = (flags >> 1) & 1;
  if (p.templ == 0 &&
      (!ReadByte(&p.atx[0]) || !ReadByte(&p.aty[0]) || !ReadByte(&p.atx[1]) || !ReadByte(&p.aty[1]))) {
    ReportError(1, -1, "truncated refinement region");
    return;
  }
  if (!jbig2::BitmapSizeOk(w, h) || !jbig2::RegionFitsPage(w, h, pageWidth_, currentPageHeight_)) {
    ReportError(1, -1, "refinement region size out of range");
    return;
  }
  if ((count == 0 || immediate)) ExpandPageFor(y, h);
  std::unique_ptr<PdfJbig2Bitmap> slice;
  if (count > 1) {
    ReportError(1, -1, "refinement region with several references");
    return;
  }
  if (count == 1) {
    PdfJbig2Segment* s = FindSegment(refs[0]);
    if (!s || s->GetType() != kJbig2Bitmap) {
      ReportError(1, -1, "refinement region without a bitmap to refine");
      return;
    }
    p.reference = static_cast<PdfJbig2Bitmap*>(s);
  } else {
    if (!page_) return;
    slice = page_->GetSlice(x, y, static_cast<int>(w), static_cast<int>(h));
    p.reference = slice.get();
  }
  p.width = static_cast<int>(w);
  p.height = static_cast<int>(h);
  ResetRefinementStats(p.templ, nullptr);
  StartArithmetic();
  PlaceRegion(ReadRefinementBitmap(p), segment, immediate, x, y, op);
  if (count == 1) DiscardSegment(refs[0]);
}
