#include "engine/raster/RasterEdgeScanner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/raster/RasterBitmap.h"

namespace {

enum : uint8_t { kStepFixed, kStepSloped, kStepSlopedFar };

// floor(v) as an int for v known to lie within +-kRasterIntLimit (RasterFloorToInt without its clamps).
inline int32_t FloorWithin(double v) {
  const int32_t t = static_cast<int32_t>(v);
  return v < static_cast<double>(t) ? t - 1 : t;
}

inline bool CrossingLess(const RasterCrossing& a, const RasterCrossing& b) {
  if (a.x0 != b.x0) return a.x0 < b.x0;
  if (a.x1 != b.x1) return a.x1 < b.x1;
  return a.winding < b.winding;
}

// floor(v), through a 64-bit truncation where that is exact (device coordinates are far inside it).
inline double FloorWhole(double v) {
  if (!(std::fabs(v) < 0x1p52)) return std::floor(v);
  const double t = static_cast<double>(static_cast<int64_t>(v));
  return t > v ? t - 1 : t;
}

// Makes *block hold at least `needed` entries, keeping its first `keep` and dropping the rest.
template <typename T>
void Reserve(T** block, int32_t* capacity, int64_t needed, int32_t initial, int32_t keep = 0) {
  if (needed <= *capacity) return;
  const int32_t grown = RasterGrowCapacity(*capacity, needed, initial);
  if (keep > 0) {
    T* moved = CheckedAllocArrayOf<T>(grown);
    std::memcpy(static_cast<void*>(moved), *block, sizeof(T) * static_cast<size_t>(keep));
    CheckedFree(*block);
    *block = moved;
    *capacity = grown;
    return;
  }
  CheckedFree(*block);
  *block = nullptr;
  *capacity = 0;
  *block = CheckedAllocArrayOf<T>(grown);
  *capacity = grown;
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

// Inlined by force: it runs once per clipped span, and a call there costs more than the clearing.
[[gnu::always_inline]] inline void ClearRun(uint8_t* row, int64_t s, int64_t e, int64_t width) {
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

}  // namespace

inline int64_t RasterEdgeScanner::MakeStep(const RasterEdge& e, EdgeStep* s) const {
  const double lo = yMin_, hi = yMax_;
  // The edge's flags and slope, worked out once here (RasterEdge::Flags and Dxdy give the same).
  const bool flipped = e.y0 > e.y1, horizontal = e.y0 == e.y1, vertical = e.x0 == e.x1;
  const double top = flipped ? e.y1 : e.y0, bottom = flipped ? e.y0 : e.y1;
  const double ft = FloorWhole(top), fb = FloorWhole(bottom);
  // Rows: floor of the upper and lower y, clamped to the scanned rows (a horizontal edge has the one).
  const double a = std::max(ft, lo), b = std::min(fb, hi);
  const bool none = a > b;
  const int32_t first = none ? yMin_ : static_cast<int32_t>(a);
  const int32_t last = none ? yMin_ - 1 : static_cast<int32_t>(b);
  s->firstRow = first;
  s->lastRow = last;
  // The edge counts for winding in row y when top <= y < bottom: for a whole y that is ceil(top) up to
  // the last whole number below bottom.
  s->winding = static_cast<int8_t>((evenOdd_ || flipped) ? 1 : -1);
  s->windFirst = 0;
  s->windRows = 0;
  if (!none && !horizontal) {
    s->windFirst = ft < lo ? yMin_ : static_cast<int32_t>(ft) + (top > ft ? 1 : 0);
    const int32_t windLast = fb > hi ? yMax_ : static_cast<int32_t>(fb) - (bottom == fb ? 1 : 0);
    if (windLast >= s->windFirst) s->windRows = static_cast<uint32_t>(windLast - s->windFirst) + 1;
  }
  s->x0 = e.x0;
  s->y0 = e.y0;
  s->xl = std::min(e.x0, e.x1);
  s->xr = std::max(e.x0, e.x1);
  s->column = 0;
  if (horizontal) {
    s->dxdy = 0;
    s->kind = kStepFixed;
    s->col0 = RasterFloorToInt(s->xl);
    s->col1 = RasterFloorToInt(s->xr);
  } else if (vertical) {
    s->dxdy = 0;
    s->kind = kStepFixed;
    s->col0 = s->col1 = RasterFloorToInt(e.x0);
  } else {
    s->dxdy = (e.x1 - e.x0) / (e.y1 - e.y0);
    s->col0 = s->col1 = 0;
    // Row-line columns are clamped into xl..xr: within the int limits they floor without clamps.
    s->kind = (s->xl > -kRasterIntLimit && s->xr < kRasterIntLimit) ? kStepSloped : kStepSlopedFar;
  }
  return none ? 0 : static_cast<int64_t>(last) - first + 1;
}

RasterEdgeScanner::RasterEdgeScanner(const RasterEdgeList* list, bool evenOdd, int32_t clipYMin, int32_t clipYMax,
                                     int64_t crossingBudget)
    : list_(list), evenOdd_(evenOdd) {
  const int32_t n = list_->GetCount();
  const RasterEdge* edges = list_->GetEdges();
  if (n > 0) {
    double xl = edges[0].x0, xr = edges[0].x0, top = edges[0].UpperY(), bottom = edges[0].LowerY();
    for (int32_t i = 0; i < n; ++i) {
      const RasterEdge& e = edges[i];
      xl = std::min({xl, e.x0, e.x1});
      xr = std::max({xr, e.x0, e.x1});
      top = std::min({top, e.y0, e.y1});
      bottom = std::max({bottom, e.y0, e.y1});
    }
    xMin_ = RasterFloorToInt(xl);
    xMax_ = RasterFloorToInt(xr);
    yMin_ = RasterFloorToInt(top);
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

  // Every array comes from the blocks the previous scanner on this thread left: a page builds one
  // scanner per fill and per stroke.
  crossings_ = RasterRecycledBlock<RasterCrossing>::Take(&crossingCapacity_);
  rowIndex_ = RasterRecycledBlock<int32_t>::Take(&rowIndexCapacity_);
  steps_ = RasterRecycledBlock<EdgeStep>::Take(&stepCapacity_);
  order_ = RasterRecycledBlock<uint32_t>::Take(&orderCapacity_);
  try {
    // A step takes the room of about four crossings. When every edge's step may be held, they are worked
    // out at once, for the count and for the one band; otherwise only the count is.
    const int64_t stepWeight = 4 * static_cast<int64_t>(n);
    int64_t total = 0;
    if (stepWeight <= crossingBudget) {
      Reserve(&steps_, &stepCapacity_, n, 64);
      for (int32_t i = 0; i < n; ++i) total += MakeStep(edges[i], steps_ + i);
      stepCount_ = n;
      stepsMade_ = n;
    } else {
      int32_t start, first, last;
      for (int32_t i = 0; i < n; ++i) total += RowsOf(edges[i], &start, &first, &last);
    }
    if (total + stepWeight > crossingBudget) {
      stepCount_ = 0;
      PlanBands(total + stepWeight, crossingBudget);
      EnsureRow(yMin_);
    } else {
      BuildCrossings(yMin_, yMax_, 0);
    }
  } catch (...) {
    FreeBlocks();
    throw;
  }
}

RasterEdgeScanner::~RasterEdgeScanner() {
  RasterRecycledBlock<RasterCrossing>::Give(crossings_, crossingCapacity_);
  RasterRecycledBlock<int32_t>::Give(rowIndex_, rowIndexCapacity_);
  RasterRecycledBlock<EdgeStep>::Give(steps_, stepCapacity_);
  RasterRecycledBlock<uint32_t>::Give(order_, orderCapacity_);
  CheckedFree(byRow_);
  CheckedFree(reach_);
  CheckedFree(entering_);
}

void RasterEdgeScanner::FreeBlocks() {
  CheckedFree(crossings_);
  CheckedFree(rowIndex_);
  CheckedFree(steps_);
  CheckedFree(order_);
  CheckedFree(byRow_);
  CheckedFree(reach_);
  CheckedFree(entering_);
  crossings_ = nullptr;
  rowIndex_ = nullptr;
  steps_ = nullptr;
  order_ = nullptr;
  byRow_ = nullptr;
  reach_ = nullptr;
  entering_ = nullptr;
  crossingCapacity_ = rowIndexCapacity_ = stepCapacity_ = orderCapacity_ = enteringCapacity_ = 0;
}

int64_t RasterEdgeScanner::RowsOf(const RasterEdge& e, int32_t* startRow, int32_t* first, int32_t* last) const {
  // Rows: floor of the upper and lower y, clamped to the scanned rows (a horizontal edge has the one).
  const double lo = yMin_, hi = yMax_;
  const double ft = FloorWhole(e.UpperY()), fb = FloorWhole(e.LowerY());
  const double a = std::max(ft, lo), b = std::min(fb, hi);
  *startRow = ft < lo ? yMin_ - 1 : (ft > hi ? yMax_ + 1 : static_cast<int32_t>(ft));
  if (a > b) {
    *first = yMin_;
    *last = yMin_ - 1;
    return 0;
  }
  *first = static_cast<int32_t>(a);
  *last = static_cast<int32_t>(b);
  return static_cast<int64_t>(*last) - *first + 1;
}

void RasterEdgeScanner::PlanBands(int64_t weight, int64_t budget) {
  const int32_t n = list_->GetCount();
  const RasterEdge* edges = list_->GetEdges();
  const int64_t rows = static_cast<int64_t>(yMax_) - yMin_ + 1;
  int64_t band = static_cast<int64_t>(static_cast<double>(rows) * static_cast<double>(std::max<int64_t>(budget, 1)) /
                                      static_cast<double>(weight));
  band = std::max<int64_t>(4, band & ~int64_t{3});
  bandRows_ = static_cast<int32_t>(std::min<int64_t>(band, kRasterIntLimit));
  int32_t start, first, last;
  // A band takes the edges in order of their upper rows: a sorted list is in that order already, any other
  // is walked through an index, counting-sorted by that row (yMin_ - 1 .. yMax_ + 1). The scanned rows
  // are those of the fill's clip, so the counts take no more room than the clip's rows.
  if (!list_->IsSorted()) {
    if (rows + 3 > kRasterIntLimit) throw AllocException();
    const int32_t buckets = static_cast<int32_t>(rows + 3);
    byRow_ = CheckedAllocArrayOf<int32_t>(n);
    RasterScratch<int32_t> starts(buckets);
    std::memset(starts.get(), 0, sizeof(int32_t) * static_cast<size_t>(buckets));
    for (int32_t i = 0; i < n; ++i) {
      RowsOf(edges[i], &start, &first, &last);
      ++starts[start - (yMin_ - 1)];
    }
    int32_t sum = 0;
    for (int32_t r = 0; r < buckets; ++r) {
      const int32_t c = starts[r];
      starts[r] = sum;
      sum += c;
    }
    for (int32_t i = 0; i < n; ++i) {
      RowsOf(edges[i], &start, &first, &last);
      byRow_[starts[start - (yMin_ - 1)]++] = i;
    }
  }
  // The last row each prefix of the edges reaches: a band skips every edge before the first prefix that
  // reaches it, found by binary search.
  reach_ = CheckedAllocArrayOf<int32_t>(n);
  int32_t reach = std::numeric_limits<int32_t>::min();
  for (int32_t k = 0; k < n; ++k) {
    RowsOf(edges[byRow_ ? byRow_[k] : k], &start, &first, &last);
    if (first <= last) reach = std::max(reach, last);
    reach_[k] = reach;
  }
}

inline void RasterEdgeScanner::SortNearlySorted(RasterCrossing* c, int32_t n) {
  for (int32_t i = 1; i < n; ++i) {
    if (CrossingLess(c[i], c[i - 1])) {
      SortRow(c, n, i);
      return;
    }
  }
}

void RasterEdgeScanner::SortRow(RasterCrossing* c, int32_t n, int32_t from) {
  // Insertion sort while the row is nearly sorted (the usual case); a row whose crossings came far out of
  // order is finished with a general sort.
  const int64_t maxShifts = 4 * static_cast<int64_t>(n) + 16;
  int64_t shifts = 0;
  for (int32_t i = from; i < n; ++i) {
    if (!CrossingLess(c[i], c[i - 1])) continue;  // already in place
    const RasterCrossing cv = c[i];
    int32_t j = i;
    do {
      c[j] = c[j - 1];
      --j;
      ++shifts;
    } while (j > 0 && CrossingLess(cv, c[j - 1]));
    c[j] = cv;
    if (shifts > maxShifts) {
      std::sort(c, c + n, [](const RasterCrossing& a, const RasterCrossing& b) { return CrossingLess(a, b); });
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

bool RasterEdgeScanner::LoadRow(int32_t y) {
  if (y < yMin_ || y > yMax_) return false;
  // A band starts at the pixel row asked for when the rows go down, and holds about half a band above it
  // when they go back up (a clip tested by one fill after another, page order against row order): either
  // way the rows that come next are mostly in it. The four sub-rows of a pixel row always share one band,
  // the one holding y: the rows above it are whole groups of four, leaving a group for y's.
  int64_t start = y - (y % 4 + 4) % 4;
  if (bandY0_ <= bandY1_ && y < bandY0_) start -= (bandRows_ / 2) & ~3;
  const int64_t r0 = std::max<int64_t>(start, yMin_);
  const int64_t r1 = std::min<int64_t>(start + bandRows_ - 1, yMax_);
  BuildBand(static_cast<int32_t>(r0), static_cast<int32_t>(r1));
  return true;
}

namespace {

// Row line y's column is computed afresh from the edge's start, clamped to the edge's extent, and floored
// once for the two rows it bounds: floor is monotone, so the floor of the smaller x is the smaller floor.
template <bool kFar>
inline int32_t LineColumn(double x0, double y0, double dxdy, double xl, double xr, double line) {
  // Clamped into xl..xr; NaN (from an edge that is almost horizontal) gives xl.
  const double v = x0 + (line - y0) * dxdy;
  const double lo = xl < v ? v : xl;
  const double x = xr < lo ? xr : lo;
  if constexpr (kFar) {
    return RasterFloorToInt(x);
  } else {
    return FloorWithin(x);
  }
}

}  // namespace

inline RasterCrossing RasterEdgeScanner::Cross(EdgeStep* s, int32_t id, int32_t y, bool enters) {
  const int32_t winding = static_cast<uint32_t>(y - s->windFirst) < s->windRows ? s->winding : 0;
  if (s->kind == kStepFixed) return {id, s->col0, s->col1, winding};
  // The line counts in whole numbers: y + 1 converts exactly.
  const double line = static_cast<double>(y);
  int32_t above, below;
  if (s->kind == kStepSloped) {
    if (enters) s->column = LineColumn<false>(s->x0, s->y0, s->dxdy, s->xl, s->xr, line);
    below = LineColumn<false>(s->x0, s->y0, s->dxdy, s->xl, s->xr, line + 1);
  } else {
    if (enters) s->column = LineColumn<true>(s->x0, s->y0, s->dxdy, s->xl, s->xr, line);
    below = LineColumn<true>(s->x0, s->y0, s->dxdy, s->xl, s->xr, line + 1);
  }
  above = s->column;
  s->column = below;
  return {id, std::min(above, below), std::max(above, below), winding};
}

void RasterEdgeScanner::BuildBand(int32_t r0, int32_t r1) {
  const int32_t n = list_->GetCount();
  const RasterEdge* edges = list_->GetEdges();
  // A band that starts where the one held ends goes on with the edges alive in its last row, their steps
  // and their order there as they are: each edge's step is worked out once for a walk down the rows, and
  // the first row starts nearly sorted.
  const bool goesOn = bandY0_ <= bandY1_ && r0 == bandY1_ + 1 && nextEdge_ >= 0;
  bandY0_ = 1;  // nothing valid while building
  bandY1_ = 0;
  int32_t begin;
  if (goesOn) {
    stepCount_ = CarryOn(r0);
    begin = nextEdge_;
  } else {
    // The edges are in order of their upper rows: those before the first whose prefix reaches the band all
    // end above it, and from the first that starts below it on, all start below it.
    stepCount_ = 0;
    begin = static_cast<int32_t>(std::partition_point(reach_, reach_ + n, [r0](int32_t r) { return r < r0; }) -
                                 reach_);
  }
  nextEdge_ = -1;  // until the band is built
  const int32_t carried = stepCount_;
  int32_t end = begin;
  for (int32_t start, first, last; end < n; ++end) {
    RowsOf(edges[byRow_ ? byRow_[end] : end], &start, &first, &last);
    if (start > r1) break;
  }
  // Only the edges that reach the band get a step.
  Reserve(&steps_, &stepCapacity_, static_cast<int64_t>(end) - begin + carried, 64, carried);
  stepsMade_ += end - begin;
  for (int32_t k = begin; k < end; ++k) {
    EdgeStep* s = steps_ + stepCount_;
    MakeStep(edges[byRow_ ? byRow_[k] : k], s);
    if (std::max(s->firstRow, r0) <= std::min(s->lastRow, r1)) ++stepCount_;
  }
  BuildCrossings(r0, r1, carried);
  nextEdge_ = end;
}

int32_t RasterEdgeScanner::CarryOn(int32_t r0) {
  // The last row's edges that reach r0 take the first slots, in that row's order: slot k gets the k-th of
  // them. `target` maps a slot to where its step goes; the moves follow each cycle of that map once.
  constexpr uint32_t kNone = 0xffffffffu;
  RasterScratch<uint32_t> target(std::max(stepCount_, 1));
  for (int32_t i = 0; i < stepCount_; ++i) target[i] = kNone;
  int32_t kept = 0;
  for (int32_t j = 0; j < lastLive_; ++j) {
    const uint32_t id = order_[lastActive_ + j];
    if (steps_[id].lastRow >= r0) target[id] = static_cast<uint32_t>(kept++);
  }
  for (int32_t i = 0; i < stepCount_; ++i) {
    uint32_t to = target[i];
    if (to == kNone || to == static_cast<uint32_t>(i)) continue;
    EdgeStep held = steps_[i];
    target[i] = kNone;
    // The step held goes to slot `to`; what was there goes on to its own target, until a slot whose step
    // was moved already or is not kept.
    for (;;) {
      const EdgeStep displaced = steps_[to];
      const uint32_t next = target[to];
      steps_[to] = held;
      if (next == kNone) break;
      target[to] = kNone;
      held = displaced;
      to = next;
    }
  }
  return kept;
}

void RasterEdgeScanner::BuildCrossings(int32_t r0, int32_t r1, int32_t carried) {
  const int64_t rows = static_cast<int64_t>(r1) - r0 + 1;
  Reserve(&rowIndex_, &rowIndexCapacity_, rows + 1, 16);

  // The band's edges by the row they enter it at (a counting sort: rowIndex_[r + 1] counts the edges
  // entering at row r, then becomes the end of their run in `entering`), and the crossings in all. The
  // first `carried` steps are the edges that go on from the band above, live from the first row on in their
  // order there.
  std::memset(rowIndex_, 0, sizeof(int32_t) * static_cast<size_t>(rows + 1));
  int64_t total = 0;
  int32_t edges = 0;
  for (int32_t i = 0; i < carried; ++i) {
    total += static_cast<int64_t>(std::min(steps_[i].lastRow, r1)) - r0 + 1;
    ++edges;
  }
  for (int32_t i = carried; i < stepCount_; ++i) {
    const EdgeStep& s = steps_[i];
    const int32_t ya = std::max(s.firstRow, r0), yb = std::min(s.lastRow, r1);
    if (ya > yb) continue;
    rowIndex_[ya - r0 + 1] += 1;
    total += static_cast<int64_t>(yb) - ya + 1;
    ++edges;
  }
  if (total > 0x7fffffff - 1) throw AllocException();
  if (total > crossingCapacity_) {
    const int32_t capacity = RasterGrowCapacity(crossingCapacity_, total, 16);
    crossings_ = CheckedReallocArrayOf<RasterCrossing>(crossings_, capacity);
    crossingCapacity_ = capacity;
  }
  Reserve(&order_, &orderCapacity_, 2 * static_cast<int64_t>(edges), 64);
  uint32_t* entering = order_;
  uint32_t* active = order_ + edges;
  for (int64_t r = 0; r < rows; ++r) rowIndex_[r + 1] += rowIndex_[r];
  for (int32_t i = carried; i < stepCount_; ++i) {
    const EdgeStep& s = steps_[i];
    const int32_t ya = std::max(s.firstRow, r0), yb = std::min(s.lastRow, r1);
    if (ya <= yb) entering[rowIndex_[ya - r0]++] = static_cast<uint32_t>(i);
  }
  for (int32_t i = 0; i < carried; ++i) active[i] = static_cast<uint32_t>(i);

  // Row by row, the edges in the order of the row above, each crossing in its place; between two rows that
  // order changes only where edges cross, so its sort has little to do: a page of thousands of long
  // crossing edges costs per change, not a full sort per row. The edges entering at the row go after the
  // others and take their places in the same sort when they are few (each moves past the row's crossings
  // once at most); more are sorted apart, as they come in path order, and merged in. While a row is
  // sorted, a crossing's y holds its edge.
  int32_t live = carried, next = 0, written = 0;
  for (int64_t r = 0; r < rows; ++r) {
    const int32_t y = static_cast<int32_t>(r0 + r);
    const int32_t enteringEnd = rowIndex_[r];
    rowIndex_[r] = written;
    RasterCrossing* row = crossings_ + written;
    int32_t count = 0;
    for (int32_t j = 0; j < live; ++j) {
      const uint32_t id = active[j];
      EdgeStep* s = steps_ + id;
      if (s->lastRow < y) continue;  // ended in the row above
      row[count++] = Cross(s, static_cast<int32_t>(id), y, false);
    }
    bool sorted = false;
    if (next < enteringEnd) {
      const int32_t staying = count, added = enteringEnd - next;
      for (; next < enteringEnd; ++next) {
        const uint32_t id = entering[next];
        row[count++] = Cross(steps_ + id, static_cast<int32_t>(id), y, true);
      }
      if (added > kFewEntering) {
        SortAndMerge(row, staying, added);
        sorted = true;
      }
    }
    for (int32_t i = 1; i < count && !sorted; ++i) {
      if (CrossingLess(row[i], row[i - 1])) {
        SortRow(row, count, i);
        break;
      }
    }
    for (int32_t j = 0; j < count; ++j) {
      active[j] = static_cast<uint32_t>(row[j].y);
      row[j].y = y;
    }
    live = count;
    written += count;
  }
  rowIndex_[rows] = written;
  crossingCount_ = written;
  lastActive_ = edges;
  lastLive_ = live;
  bandY0_ = r0;
  bandY1_ = r1;
  RASTER_VALIDATE(*this);
}

void RasterEdgeScanner::SortAndMerge(RasterCrossing* row, int32_t count, int32_t added) {
  SortNearlySorted(row, count);
  RasterCrossing* in = row + count;
  SortNearlySorted(in, added);
  if (count == 0 || !CrossingLess(in[0], in[-1])) return;
  // Merged from the back, the added ones taken from a copy.
  Reserve(&entering_, &enteringCapacity_, added, 256);
  std::memcpy(static_cast<void*>(entering_), in, sizeof(RasterCrossing) * static_cast<size_t>(added));
  int32_t i = count - 1, j = added - 1, k = count + added - 1;
  while (j >= 0) {
    if (i >= 0 && CrossingLess(entering_[j], row[i])) {
      row[k--] = row[i--];
    } else {
      row[k--] = entering_[j--];
    }
  }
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

void RasterEdgeScanner::ClearSampleRun(uint8_t* row, int64_t s, int64_t e, int64_t width) {
  ClearRun(row, s, e, width);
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
