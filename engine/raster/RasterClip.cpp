/*
 * Implements the clip region's operations. The constructor orders the two corners and derives
 * integer pixel bounds from the real ones: floor of the minimum, and ceiling of the maximum minus
 * one. ClipToRect, ClipToPath and ClipToSpans only shrink that rectangle or append path entries
 * and masks, which Copy shares rather than rebuilds. Contains, TestRect, TestSpan and
 * ClipAntiAliasRows check the rectangle first and then each path scanner and mask. With
 * anti-aliasing, that second check works in 4x sub-sample coordinates.
 */
#include "engine/raster/RasterClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/raster/RasterBitmap.h"
#include "engine/raster/RasterPath.h"

namespace {

// Keeps a 4x-scaled pixel coordinate inside plus or minus kRasterIntLimit, so a coordinate near
// the int32 limit cannot overflow when it becomes a sub-sample.
int32_t ClampInt(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, -kRasterIntLimit, kRasterIntLimit));
}

}  // namespace

RasterClip::RasterClip(double x0, double y0, double x1, double y1, bool antiAlias) : antiAlias_(antiAlias) {
  if (x0 < x1) {
    xMin_ = x0;
    xMax_ = x1;
  } else {
    xMin_ = x1;
    xMax_ = x0;
  }
  if (y0 < y1) {
    yMin_ = y0;
    yMax_ = y1;
  } else {
    yMin_ = y1;
    yMax_ = y0;
  }
  xMinI_ = RasterFloorToInt(xMin_);
  yMinI_ = RasterFloorToInt(yMin_);
  // The last pixel touched: xMax 10.0 gives ceil 10 minus 1, column 9, while 10.2 gives column 10.
  xMaxI_ = RasterCeilToInt(xMax_) - 1;
  yMaxI_ = RasterCeilToInt(yMax_) - 1;
}

RasterClip::~RasterClip() = default;

// Pixel row y covers sub-sample rows 4y to 4y+3. For example, pixel rows 2 to 5 give scanner rows
// 8 to 23.
int32_t RasterClip::ScanRowMin() const { return antiAlias_ ? ClampInt(4 * static_cast<int64_t>(yMinI_)) : yMinI_; }

int32_t RasterClip::ScanRowMax() const {
  return antiAlias_ ? ClampInt(4 * static_cast<int64_t>(yMaxI_) + 3) : yMaxI_;
}

std::unique_ptr<RasterClip> RasterClip::Copy() const {
  std::unique_ptr<RasterClip> copy(new RasterClip());
  copy->antiAlias_ = antiAlias_;
  copy->xMin_ = xMin_;
  copy->yMin_ = yMin_;
  copy->xMax_ = xMax_;
  copy->yMax_ = yMax_;
  copy->xMinI_ = xMinI_;
  copy->yMinI_ = yMinI_;
  copy->xMaxI_ = xMaxI_;
  copy->yMaxI_ = yMaxI_;
  // The paths are shared: a scanner built for a taller rectangle answers the same for every row the
  // copy's rectangle lets through.
  copy->paths_ = paths_;
  if (!masks_.empty()) copy->masks_ = masks_;
  return copy;
}

// Every change to xMax_ goes through here, so xMaxI_ stays ceil(v) minus 1, as Validate requires.
void RasterClip::SetXMax(double v) {
  xMax_ = v;
  xMaxI_ = RasterCeilToInt(v) - 1;
}

void RasterClip::SetYMax(double v) {
  yMax_ = v;
  yMaxI_ = RasterCeilToInt(v) - 1;
}

RasterError RasterClip::ClipToRect(double x0, double y0, double x1, double y1) {
  const double xlo = x0 < x1 ? x0 : x1, xhi = x0 < x1 ? x1 : x0;
  const double ylo = y0 < y1 ? y0 : y1, yhi = y0 < y1 ? y1 : y0;
  if (xlo > xMin_) {
    xMin_ = xlo;
    xMinI_ = RasterFloorToInt(xlo);
  }
  // Each side moves only inward, so the rectangle never grows.
  if (xhi < xMax_) SetXMax(xhi);
  if (ylo > yMin_) {
    yMin_ = ylo;
    yMinI_ = RasterFloorToInt(ylo);
  }
  if (yhi < yMax_) SetYMax(yhi);
  return kRasterOk;
}

RasterError RasterClip::ClipToPath(const RasterPath& path, const double m[6], double flatness, bool evenOdd) {
  auto list = std::make_unique<RasterEdgeList>(path, m, flatness, true);
  const int32_t n = list->GetCount();
  if (n == 0) {
    // Setting the maximum below the minimum makes IsEmpty true, and every later test answers
    // kClipAllOutside.
    SetXMax(xMin_ - 1);
    SetYMax(yMin_ - 1);
    RASTER_VALIDATE(*this);
    return kRasterOk;
  }
  if (n == 4) {
    const RasterEdge* e = list->GetEdges();
    // Four edges closing an axis-aligned rectangle, starting with either a vertical or a
    // horizontal edge. In both cases e[0] starts at one corner and e[2] starts at the opposite
    // one, and ClipToRect puts them in order.
    const bool uprightFirst = e[0].x0 == e[0].x1 && e[0].x0 == e[1].x0 && e[0].x0 == e[3].x1 &&
                              e[2].x0 == e[2].x1 && e[2].x0 == e[1].x1 && e[2].x0 == e[3].x0 &&
                              e[1].y0 == e[1].y1 && e[1].y0 == e[0].y1 && e[1].y0 == e[2].y0 &&
                              e[3].y0 == e[3].y1 && e[3].y0 == e[0].y0 && e[3].y0 == e[2].y1;
    const bool flatFirst = e[0].y0 == e[0].y1 && e[0].y0 == e[1].y0 && e[0].y0 == e[3].y1 &&
                           e[2].y0 == e[2].y1 && e[2].y0 == e[1].y1 && e[2].y0 == e[3].y0 &&
                           e[1].x0 == e[1].x1 && e[1].x0 == e[0].x1 && e[1].x0 == e[2].x0 &&
                           e[3].x0 == e[3].x1 && e[3].x0 == e[0].x0 && e[3].x0 == e[2].x1;
    if (uprightFirst || flatFirst) return ClipToRect(e[0].x0, e[0].y0, e[2].x0, e[2].y0);
  }
  // Checks the new count against the int range before any work is done.
  RasterGrowCapacity(0, static_cast<int64_t>(paths_.size()) + 1, 1);  // refuses a count past the int range
  // Scaling must come before sorting and before building the scanner, because the scanner's rows
  // are sub-sample rows.
  if (antiAlias_) list->ScaleForAntiAlias();
  list->Sort();
  auto entry = std::make_shared<ClipPath>();
  // The scanner covers only the clip's rows as they stand now; later shrinking stays within them.
  entry->scanner = std::make_unique<RasterEdgeScanner>(list.get(), evenOdd, ScanRowMin(), ScanRowMax());
  entry->list = std::move(list);
  entry->evenOdd = evenOdd;
  paths_.push_back(std::move(entry));
  RASTER_VALIDATE(*this);
  return kRasterOk;
}

RasterError RasterClip::ClipToSpans(std::shared_ptr<const RasterSpanMask> mask) {
  if (!mask || mask->IsEmpty()) {
    SetXMax(xMin_ - 1);
    SetYMax(yMin_ - 1);
    return kRasterOk;
  }
  int32_t x0, y0, x1, y1;
  mask->GetBounds(&x0, &y0, &x1, &y1);
  // The pixels the spans touch.
  const double scale = antiAlias_ ? 4 : 1;
  // Floor, not truncation. Sub-sample 7 gives pixel 1, and -1 gives pixel -1. The +1 on the maxima
  // makes the last pixel inclusive.
  auto pixel = [scale](int32_t v) { return std::floor(v / scale); };
  ClipToRect(pixel(x0), pixel(y0), pixel(x1) + 1, pixel(y1) + 1);
  masks_.push_back(std::move(mask));
  RASTER_VALIDATE(*this);
  return kRasterOk;
}

bool RasterClip::Contains(int32_t x, int32_t y) {
  // The rectangle test comes first, so the scanners run only for pixels inside it.
  if (x < xMinI_ || x > xMaxI_ || y < yMinI_ || y > yMaxI_) return false;
  const int32_t sx = antiAlias_ ? ClampInt(4 * static_cast<int64_t>(x)) : x;
  const int32_t sy = antiAlias_ ? ClampInt(4 * static_cast<int64_t>(y)) : y;
  for (const auto& p : paths_) {
    if (!p->scanner->Contains(sx, sy)) return false;
  }
  for (const auto& m : masks_) {
    if (!m->Contains(sx, sy)) return false;
  }
  return true;
}

RasterClipResult RasterClip::TestRect(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax) {
  // Compared as the real rectangle [xMin, xMax + 1) x [yMin, yMax + 1).
  const double x0 = xMin, y0 = yMin, x1 = static_cast<double>(xMax) + 1, y1 = static_cast<double>(yMax) + 1;
  // TestRect(0, 0, 9, 9) compares [0, 10) by [0, 10), which fits exactly inside a clip whose xMax_
  // is 10.0.
  if (IsEmpty() || x1 <= xMin_ || x0 >= xMax_ || y1 <= yMin_ || y0 >= yMax_) return kClipAllOutside;
  if (x0 >= xMin_ && x1 <= xMax_ && y0 >= yMin_ && y1 <= yMax_ && !HasShapes()) return kClipAllInside;
  return kClipPartial;
}

RasterClipResult RasterClip::TestSpan(int32_t xMin, int32_t xMax, int32_t y) {
  const double x0 = xMin, x1 = static_cast<double>(xMax) + 1, y0 = y, y1 = static_cast<double>(y) + 1;
  if (IsEmpty() || x1 <= xMin_ || x0 >= xMax_ || y1 <= yMin_ || y0 >= yMax_) return kClipAllOutside;
  // A span outside the rectangle is partial without consulting the shapes. One inside it is
  // all-inside only if every scanner and mask holds the whole sub-sample span 4xMin to 4xMax+3.
  if (!(x0 >= xMin_ && x1 <= xMax_ && y0 >= yMin_ && y1 <= yMax_)) return kClipPartial;
  const int32_t sx0 = antiAlias_ ? ClampInt(4 * static_cast<int64_t>(xMin)) : xMin;
  const int32_t sx1 = antiAlias_ ? ClampInt(4 * static_cast<int64_t>(xMax) + 3) : xMax;
  const int32_t sy = antiAlias_ ? ClampInt(4 * static_cast<int64_t>(y)) : y;
  for (const auto& p : paths_) {
    if (!p->scanner->ContainsSpan(sx0, sx1, sy)) return kClipPartial;
  }
  for (const auto& m : masks_) {
    if (!m->ContainsSpan(sx0, sx1, sy)) return kClipPartial;
  }
  return kClipAllInside;
}

void RasterClip::ClipAntiAliasRows(RasterBitmap* buffer, int32_t* x0, int32_t* x1, int32_t y) {
  const int64_t width = buffer->GetWidth();
  // Each of the 4 rows holds one bit per sub-sample column, most significant bit first, so a row
  // has ceil(width / 8) bytes in use.
  const int64_t rowBytes = (width + 7) >> 3;
  const int64_t stride = buffer->GetRowSize();
  uint8_t* data = buffer->GetData();

  // Left of the rectangle.
  int64_t a = 4 * static_cast<int64_t>(*x0);
  // Clears columns a to b-1. Whole bytes are zeroed first, then the partial byte keeps columns
  // from b onward. For b = 12, byte 0 is zeroed and byte 1 is masked with 0x0F.
  int64_t b = std::min<int64_t>(RasterFloorToInt(4 * xMin_), width);
  if (a < b) {
    for (int32_t i = 0; i < 4; ++i) {
      uint8_t* row = data + i * stride;
      int64_t k = std::max<int64_t>(a, 0) >> 3;
      while (k * 8 + 7 < b) row[k++] = 0;
      if (k < rowBytes) row[k] &= static_cast<uint8_t>(0xFF >> (b & 7));
    }
    *x0 = RasterFloorToInt(xMin_);
  }

  // Right of the rectangle.
  a = std::max<int64_t>(static_cast<int64_t>(RasterFloorToInt(4 * xMax_)) + 1, 0);
  b = 4 * (static_cast<int64_t>(*x1) + 1);
  if (a < b) {
    const int64_t end = std::min<int64_t>((b + 7) >> 3, rowBytes);
    for (int32_t i = 0; i < 4; ++i) {
      uint8_t* row = data + i * stride;
      int64_t k = a >> 3;
      if ((a & 7) && k < rowBytes) row[k++] &= static_cast<uint8_t>(0xFF00 >> (a & 7));
      if (k < end) std::memset(row + k, 0, static_cast<size_t>(end - k));
    }
    *x1 = RasterFloorToInt(xMax_);
  }

  // Runs after the rectangle has narrowed x0 and x1, so paths and masks see only the remaining
  // columns.
  for (const auto& p : paths_) p->scanner->ClipAntiAliasRows(buffer, x0, x1, y);
  for (const auto& m : masks_) m->ClipAntiAliasRows(buffer, *x0, *x1, y);
}

bool RasterClip::Validate() const {
  if (xMinI_ != RasterFloorToInt(xMin_) || yMinI_ != RasterFloorToInt(yMin_) ||
      xMaxI_ != RasterCeilToInt(xMax_) - 1 || yMaxI_ != RasterCeilToInt(yMax_) - 1)
    return false;
  for (const auto& p : paths_) {
    if (!p || !p->list || !p->scanner) return false;
    if (!p->list->Validate() || !p->scanner->Validate()) return false;
  }
  for (const auto& m : masks_) {
    if (!m || !m->Validate()) return false;
  }
  return true;
}
