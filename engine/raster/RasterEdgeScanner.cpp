#include "engine/raster/RasterEdgeScanner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/raster/RasterBitmap.h"

namespace {

// Rows [ya, yb] of an edge within [r0, r1]; false when there are none. Horizontal edges cover the one row
// of their y.
bool EdgeRows(const RasterEdge& e, double r0, double r1, int32_t* ya, int32_t* yb) {
  double a, b;
  if (e.flags & kEdgeHorizontal) {
    a = b = std::floor(e.y0);
  } else {
    a = std::floor(e.UpperY());
    b = std::floor(e.LowerY());
  }
  a = std::max(a, r0);
  b = std::min(b, r1);
  if (a > b) return false;
  *ya = static_cast<int32_t>(a);
  *yb = static_cast<int32_t>(b);
  return true;
}

// v clamped into [lo, hi]; NaN (from an edge that is almost horizontal) gives lo.
double ClampInto(double v, double lo, double hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

// Sets n bytes to v. Most runs of an anti-alias row are a few bytes long, where a library call costs more
// than the stores: up to 16 bytes are written as two overlapping words.
void FillBytes(uint8_t* p, uint8_t v, int64_t n) {
  const auto put = [p, v](int64_t at, auto word) {
    word = static_cast<decltype(word)>(word * v);
    std::memcpy(p + at, &word, sizeof word);
  };
  if (n > 16) {
    std::memset(p, v, static_cast<size_t>(n));
  } else if (n >= 8) {
    put(0, uint64_t{0x0101010101010101});
    put(n - 8, uint64_t{0x0101010101010101});
  } else if (n >= 4) {
    put(0, uint32_t{0x01010101});
    put(n - 4, uint32_t{0x01010101});
  } else if (n >= 2) {
    put(0, uint16_t{0x0101});
    put(n - 2, uint16_t{0x0101});
  } else if (n == 1) {
    p[0] = v;
  }
}

void ClearRun(uint8_t* row, int64_t s, int64_t e, int64_t width) {
  if (s < 0) s = 0;
  if (e > width - 1) e = width - 1;
  if (s > e) return;
  const int64_t sb = s >> 3, eb = e >> 3;
  const uint8_t first = static_cast<uint8_t>(0xFF >> (s & 7));
  const uint8_t last = static_cast<uint8_t>(0xFF << (7 - (e & 7)));
  if (sb == eb) {
    row[sb] &= static_cast<uint8_t>(~(first & last));
    return;
  }
  row[sb] &= static_cast<uint8_t>(~first);
  FillBytes(row + sb + 1, 0, eb - sb - 1);
  row[eb] &= static_cast<uint8_t>(~last);
}

void SetRun(uint8_t* row, int64_t s, int64_t e) {
  const int64_t sb = s >> 3, eb = e >> 3;
  const uint8_t first = static_cast<uint8_t>(0xFF >> (s & 7));
  const uint8_t last = static_cast<uint8_t>(0xFF << (7 - (e & 7)));
  if (sb == eb) {
    row[sb] |= static_cast<uint8_t>(first & last);
    return;
  }
  row[sb] |= first;
  FillBytes(row + sb + 1, 0xFF, eb - sb - 1);
  row[eb] |= last;
}

bool CrossingLess(const RasterCrossing& a, const RasterCrossing& b) {
  if (a.x0 != b.x0) return a.x0 < b.x0;
  if (a.x1 != b.x1) return a.x1 < b.x1;
  return a.winding < b.winding;
}

}  // namespace

RasterEdgeScanner::RasterEdgeScanner(const RasterEdgeList* list, bool evenOdd, int32_t clipYMin, int32_t clipYMax,
                                     int64_t crossingBudget)
    : list_(list), evenOdd_(evenOdd) {
  // Rows are built by walking the edges in order of their upper ends; a list that is not in that order
  // is scanned through a sorted copy rather than trusted.
  if (!list->IsSorted()) {
    sortedCopy_ = list->Copy();
    sortedCopy_->Sort();
    list_ = sortedCopy_.get();
  }
  const int32_t n = list_->GetCount();
  const RasterEdge* edges = list_->GetEdges();
  if (n > 0) {
    double xl = edges[0].x0, xr = edges[0].x0, bottom = edges[0].LowerY();
    for (int32_t i = 0; i < n; ++i) {
      const RasterEdge& e = edges[i];
      xl = std::min({xl, e.x0, e.x1});
      xr = std::max({xr, e.x0, e.x1});
      bottom = std::max(bottom, e.LowerY());
    }
    xMin_ = RasterFloorToInt(xl);
    xMax_ = RasterFloorToInt(xr);
    yMin_ = RasterFloorToInt(edges[0].UpperY());
    yMax_ = RasterFloorToInt(bottom);
    if (yMin_ < clipYMin) {
      yMin_ = clipYMin;
      partialClip_ = true;
    }
    if (yMax_ > clipYMax) {
      yMax_ = clipYMax;
      partialClip_ = true;
    }
  }
  cursorRow_ = yMin_ - 1;
  if (yMin_ > yMax_) return;

  crossings_ = RasterRecycledBlock<RasterCrossing>::Take(&crossingCapacity_);
  rowIndex_ = RasterRecycledBlock<int32_t>::Take(&rowIndexCapacity_);

  // Count the crossings to decide whether all rows fit the budget at once.
  int64_t total = 0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t ya, yb;
    if (EdgeRows(edges[i], yMin_, yMax_, &ya, &yb)) total += static_cast<int64_t>(yb) - ya + 1;
  }
  try {
    if (total > crossingBudget) {
      const int64_t rows = static_cast<int64_t>(yMax_) - yMin_ + 1;
      int64_t band = static_cast<int64_t>(static_cast<double>(rows) * std::max<int64_t>(crossingBudget, 1) / total);
      band = std::max<int64_t>(4, band & ~int64_t{3});
      bandRows_ = static_cast<int32_t>(std::min<int64_t>(band, kRasterIntLimit));
      // The last row each prefix of the edges reaches: a band skips every edge before the first prefix
      // that reaches it, found by binary search.
      reach_ = CheckedAllocArrayOf<int32_t>(std::max(n, 1));
      int32_t reach = std::numeric_limits<int32_t>::min();
      for (int32_t i = 0; i < n; ++i) {
        int32_t ya, yb;
        if (EdgeRows(edges[i], yMin_, yMax_, &ya, &yb)) reach = std::max(reach, yb);
        reach_[i] = reach;
      }
      EnsureRow(yMin_);
    } else {
      BuildBand(yMin_, yMax_);
    }
  } catch (...) {
    CheckedFree(crossings_);
    CheckedFree(rowIndex_);
    CheckedFree(active_);
    CheckedFree(activeNext_);
    CheckedFree(reach_);
    throw;
  }
}

RasterEdgeScanner::~RasterEdgeScanner() {
  RasterRecycledBlock<RasterCrossing>::Give(crossings_, crossingCapacity_);
  RasterRecycledBlock<int32_t>::Give(rowIndex_, rowIndexCapacity_);
  CheckedFree(active_);
  CheckedFree(activeNext_);
  CheckedFree(reach_);
}

void RasterEdgeScanner::SortRow(RasterCrossing* c, ActiveEdge* a, int32_t n) {
  // Insertion sort, moving each row's edges along, while the row is nearly sorted (the usual case); a
  // row whose order changed a lot is finished with a general sort, leaving the edge order as it is.
  const int64_t maxShifts = 4 * static_cast<int64_t>(n) + 16;
  int64_t shifts = 0;
  for (int32_t i = 1; i < n; ++i) {
    const RasterCrossing cv = c[i];
    const ActiveEdge av = a[i];
    int32_t j = i;
    while (j > 0 && CrossingLess(cv, c[j - 1])) {
      c[j] = c[j - 1];
      a[j] = a[j - 1];
      --j;
      ++shifts;
    }
    c[j] = cv;
    a[j] = av;
    if (shifts > maxShifts) {
      std::sort(c, c + n, CrossingLess);
      return;
    }
  }
}

void RasterEdgeScanner::GetBounds(int32_t* xMin, int32_t* yMin, int32_t* xMax, int32_t* yMax) const {
  *xMin = xMin_;
  *yMin = yMin_;
  *xMax = xMax_;
  *yMax = yMax_;
}

void RasterEdgeScanner::GetAntiAliasBounds(int32_t* xMin, int32_t* yMin, int32_t* xMax, int32_t* yMax) const {
  *xMin = RasterFloorDiv4(xMin_);
  *yMin = RasterFloorDiv4(yMin_);
  *xMax = RasterFloorDiv4(xMax_);
  *yMax = RasterFloorDiv4(yMax_);
}

bool RasterEdgeScanner::EnsureRow(int32_t y) {
  if (y < yMin_ || y > yMax_) return false;
  if (y >= bandY0_ && y <= bandY1_) return true;
  // A band starts at the pixel row asked for when the rows go down, and holds half a band above it when
  // they go back up (a clip tested by one fill after another, page order against row order): either way
  // the rows that come next are mostly in it. The four sub-rows of a pixel row always share one band.
  int64_t start = y;
  if (bandY0_ <= bandY1_ && y < bandY0_) start -= bandRows_ / 2;
  start -= (start % 4 + 4) % 4;
  const int64_t r0 = std::max<int64_t>(start, yMin_);
  const int64_t r1 = std::min<int64_t>(start + bandRows_ - 1, yMax_);
  BuildBand(static_cast<int32_t>(r0), static_cast<int32_t>(r1));
  return true;
}

void RasterEdgeScanner::BuildBand(int32_t r0, int32_t r1) {
  const int32_t n = list_->GetCount();
  const RasterEdge* edges = list_->GetEdges();
  const int64_t rows = static_cast<int64_t>(r1) - r0 + 1;
  if (rows + 1 > rowIndexCapacity_) {
    const int32_t capacity = RasterGrowCapacity(0, rows + 1, 16);
    CheckedFree(rowIndex_);
    rowIndex_ = nullptr;
    rowIndexCapacity_ = 0;
    rowIndex_ = CheckedAllocArrayOf<int32_t>(capacity);
    rowIndexCapacity_ = capacity;
  }
  bandY0_ = 1;  // nothing valid while building
  bandY1_ = 0;

  // Edges before the first whose prefix reaches the band all end above it.
  const int32_t first = reach_ ? static_cast<int32_t>(std::lower_bound(reach_, reach_ + n, r0) - reach_) : 0;

  // Pass 1: crossings per row, by a difference array over each edge's rows.
  std::memset(rowIndex_, 0, sizeof(int32_t) * static_cast<size_t>(rows + 1));
  int64_t total = 0;
  for (int32_t i = first; i < n; ++i) {
    const RasterEdge& e = edges[i];
    // Sorted by upper y: no later edge reaches the band. (floor(u) > r for an integer r is u >= r + 1.)
    if (e.UpperY() >= static_cast<double>(r1) + 1) break;
    int32_t ya, yb;
    if (!EdgeRows(e, r0, r1, &ya, &yb)) continue;
    rowIndex_[ya - r0] += 1;
    rowIndex_[yb - r0 + 1] -= 1;
    total += static_cast<int64_t>(yb) - ya + 1;
  }
  if (total > 0x7fffffff - 1) throw AllocException();
  if (total > crossingCapacity_) {
    const int32_t capacity = RasterGrowCapacity(crossingCapacity_, total, 16);
    crossings_ = CheckedReallocArrayOf<RasterCrossing>(crossings_, capacity);
    crossingCapacity_ = capacity;
  }
  // Prefix sums turn the differences into row counts, then the counts into row starts.
  int32_t running = 0, start = 0;
  for (int64_t r = 0; r < rows; ++r) {
    running += rowIndex_[r];
    rowIndex_[r] = start;
    start += running;
  }
  rowIndex_[rows] = start;
  crossingCount_ = start;

  // Pass 2, row by row: the edges crossing a row are kept in an active list ordered like the previous
  // row's crossings, so each row is written front to back and comes out nearly sorted.
  if (n > activeCapacity_) {
    CheckedFree(active_);
    CheckedFree(activeNext_);
    active_ = activeNext_ = nullptr;
    activeCapacity_ = 0;
    active_ = CheckedAllocArrayOf<ActiveEdge>(n);
    activeNext_ = CheckedAllocArrayOf<ActiveEdge>(n);
    activeCapacity_ = n;
  }
  int32_t next = first, activeCount = 0;
  for (int32_t y = r0; y <= r1; ++y) {
    while (next < n) {
      const RasterEdge& e = edges[next];
      if (e.UpperY() >= static_cast<double>(y) + 1) break;
      int32_t ya, yb;
      if (EdgeRows(e, r0, r1, &ya, &yb) && yb >= y) {
        const double xl = std::min(e.x0, e.x1), xr = std::max(e.x0, e.x1);
        active_[activeCount++] = {next, yb, ClampInto(e.x0 + (static_cast<double>(y) - e.y0) * e.dxdy, xl, xr)};
      }
      ++next;
    }
    RasterCrossing* row = crossings_ + rowIndex_[y - r0];
    const int32_t slots = rowIndex_[y - r0 + 1] - rowIndex_[y - r0];
    int32_t count = 0;
    for (int32_t k = 0; k < activeCount && count < slots; ++k) {
      if (active_[k].lastRow < y) continue;  // the edge has ended
      const RasterEdge& e = edges[active_[k].edge];
      RasterCrossing& c = row[count];
      activeNext_[count++] = active_[k];
      c.y = y;
      if (e.flags & kEdgeHorizontal) {
        c.x0 = RasterFloorToInt(std::min(e.x0, e.x1));
        c.x1 = RasterFloorToInt(std::max(e.x0, e.x1));
        c.winding = 0;
        continue;
      }
      if (e.flags & kEdgeVertical) {
        c.x0 = c.x1 = RasterFloorToInt(e.x0);
      } else {
        // Each row line is intersected afresh from the edge's start, so rounding does not accumulate; the
        // top line is the line the row above computed (y + 1 is exact in a double).
        const double xl = std::min(e.x0, e.x1), xr = std::max(e.x0, e.x1);
        const double xs = active_[k].xBelow;
        const double xe = ClampInto(e.x0 + (static_cast<double>(y) + 1 - e.y0) * e.dxdy, xl, xr);
        activeNext_[count - 1].xBelow = xe;
        c.x0 = RasterFloorToInt(std::min(xs, xe));
        c.x1 = RasterFloorToInt(std::max(xs, xe));
      }
      // An edge counts for winding only in the rows whose top line it crosses.
      const double top = e.UpperY(), bottom = e.LowerY();
      c.winding = (top > y || y >= bottom) ? 0 : ((evenOdd_ || (e.flags & kEdgeFlipped)) ? 1 : -1);
    }
    SortRow(row, activeNext_, count);
    std::swap(active_, activeNext_);
    activeCount = count;
  }
  bandY0_ = r0;
  bandY1_ = r1;
  RASTER_VALIDATE(*this);
}

bool RasterEdgeScanner::NextSpanIn(SpanWalk* walk, int32_t* x0, int32_t* x1) const {
  if (walk->index >= walk->end) return false;
  const RasterCrossing* c = crossings_ + walk->index;
  int32_t s0 = c->x0, s1 = c->x1;
  walk->winding += c->winding;
  ++walk->index;
  while (walk->index < walk->end) {
    c = crossings_ + walk->index;
    if (!(c->x0 <= s1 || Inside(walk->winding))) break;
    if (c->x1 > s1) s1 = c->x1;
    walk->winding += c->winding;
    ++walk->index;
  }
  *x0 = s0;
  *x1 = s1;
  return true;
}

bool RasterEdgeScanner::NextSpan(int32_t y, int32_t* x0, int32_t* x1) {
  if (!EnsureRow(y)) return false;
  if (y != cursorRow_) {
    cursorRow_ = y;
    cursorOffset_ = 0;
    cursorWinding_ = 0;
  }
  SpanWalk walk{RowBegin(y) + cursorOffset_, RowEnd(y), cursorWinding_};
  const bool found = NextSpanIn(&walk, x0, x1);
  cursorOffset_ = walk.index - RowBegin(y);
  cursorWinding_ = walk.winding;
  return found;
}

bool RasterEdgeScanner::Contains(int32_t x, int32_t y) {
  if (!EnsureRow(y)) return false;
  int32_t winding = 0;
  for (int32_t i = RowBegin(y), end = RowEnd(y); i < end && crossings_[i].x0 <= x; ++i) {
    if (crossings_[i].x1 >= x) return true;
    winding += crossings_[i].winding;
  }
  return Inside(winding);
}

bool RasterEdgeScanner::ContainsSpan(int32_t x0, int32_t x1, int32_t y) {
  if (!EnsureRow(y)) return false;
  int32_t i = RowBegin(y);
  const int32_t end = RowEnd(y);
  int32_t winding = 0;
  while (i < end && crossings_[i].x1 < x0) winding += crossings_[i++].winding;
  int64_t covered = static_cast<int64_t>(x0) - 1;
  while (covered < x1) {
    if (i >= end) return false;
    const RasterCrossing& c = crossings_[i++];
    if (c.x0 > covered + 1 && !Inside(winding)) return false;
    covered = std::max<int64_t>(covered, c.x1);
    winding += c.winding;
  }
  return true;
}

void RasterEdgeScanner::RenderAntiAliasRows(RasterBitmap* buffer, int32_t* x0, int32_t* x1, int32_t y) {
  const int64_t width = buffer->GetWidth();
  const int64_t stride = buffer->GetRowSize();
  uint8_t* data = buffer->GetData();
  const int64_t sub0 = 4 * static_cast<int64_t>(y);

  // The columns touched: every crossing of a row ends up in one of its spans, so the first crossing gives
  // the leftmost span start and the largest crossing end the rightmost span end.
  int64_t lo = width, hi = -1;
  for (int32_t i = 0; i < 4; ++i) {
    const int64_t r = sub0 + i;
    if (r < yMin_ || r > yMax_ || !EnsureRow(static_cast<int32_t>(r))) continue;
    const int32_t begin = RowBegin(static_cast<int32_t>(r)), end = RowEnd(static_cast<int32_t>(r));
    if (begin == end) continue;
    lo = std::min<int64_t>(lo, std::max<int64_t>(crossings_[begin].x0, 0));
    int64_t right = crossings_[begin].x1;
    for (int32_t k = begin + 1; k < end; ++k) right = std::max<int64_t>(right, crossings_[k].x1);
    hi = std::max<int64_t>(hi, std::min<int64_t>(right + 1, width));
  }
  *x0 = static_cast<int32_t>(lo >> 2);
  *x1 = static_cast<int32_t>((hi - 1) >> 2);
  if (lo >= hi) return;

  // Only the bytes the caller will read are cleared, not the whole buffer.
  const int64_t byte0 = lo >> 3, byte1 = (hi - 1) >> 3;
  for (int32_t i = 0; i < 4; ++i) {
    FillBytes(data + i * stride + byte0, 0, byte1 - byte0 + 1);
  }
  for (int32_t i = 0; i < 4; ++i) {
    const int64_t r = sub0 + i;
    if (r < yMin_ || r > yMax_) continue;
    uint8_t* row = data + i * stride;
    SpanWalk walk = WalkRow(static_cast<int32_t>(r));
    int32_t s, e;
    while (NextSpanIn(&walk, &s, &e)) {
      const int64_t a = std::max<int64_t>(s, 0), b = std::min<int64_t>(static_cast<int64_t>(e) + 1, width) - 1;
      if (a <= b) SetRun(row, a, b);
    }
  }
}

void RasterEdgeScanner::ClipAntiAliasRows(RasterBitmap* buffer, const int32_t* x0, const int32_t* x1, int32_t y) {
  const int64_t width = buffer->GetWidth();
  const int64_t stride = buffer->GetRowSize();
  uint8_t* data = buffer->GetData();
  const int64_t limit = 4 * (static_cast<int64_t>(*x1) + 1);
  for (int32_t i = 0; i < 4; ++i) {
    uint8_t* row = data + i * stride;
    int64_t c = 4 * static_cast<int64_t>(*x0);
    const int64_t r = 4 * static_cast<int64_t>(y) + i;
    if (r >= yMin_ && r <= yMax_ && EnsureRow(static_cast<int32_t>(r))) {
      SpanWalk walk = WalkRow(static_cast<int32_t>(r));
      int32_t s, e;
      while (c < limit && NextSpanIn(&walk, &s, &e)) {
        ClearRun(row, c, std::min<int64_t>(s, width) - 1, width);
        c = std::max<int64_t>(c, static_cast<int64_t>(e) + 1);
      }
    }
    ClearRun(row, c, limit - 1, width);
  }
}

bool RasterEdgeScanner::Validate() const {
  if (bandY0_ > bandY1_) return crossingCount_ == 0 || bandRows_ > 0;
  const int64_t rows = static_cast<int64_t>(bandY1_) - bandY0_ + 1;
  if (rows + 1 > rowIndexCapacity_ || crossingCount_ > crossingCapacity_) return false;
  if (rowIndex_[0] != 0 || rowIndex_[rows] != crossingCount_) return false;
  for (int64_t r = 0; r < rows; ++r) {
    if (rowIndex_[r] > rowIndex_[r + 1]) return false;
    for (int32_t i = rowIndex_[r]; i < rowIndex_[r + 1]; ++i) {
      const RasterCrossing& c = crossings_[i];
      if (c.y != bandY0_ + r || c.x0 > c.x1 || c.winding < -1 || c.winding > 1) return false;
      if (i > rowIndex_[r] && crossings_[i - 1].x0 > c.x0) return false;
    }
  }
  return true;
}
