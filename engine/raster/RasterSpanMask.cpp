/*
 * Builds and queries a clip held as per-row spans. RasterSpanCollector gathers unsorted row spans
 * from coverage bytes or from an edge scanner, drops rows outside 0 .. rows - 1, and stops for
 * good at its span bound. Finish hands that list to RasterSpanMask, whose constructor sorts it,
 * joins spans and indexes it as one flat span array plus a start offset for each row from the
 * first row held. Queries binary-search one row's spans, and ClipAntiAliasRows clears the samples
 * of a four-row buffer that fall between them.
 */
#include "engine/raster/RasterSpanMask.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/raster/RasterBitmap.h"
#include "engine/raster/RasterEdgeScanner.h"

namespace {

// Samples of the 16 a pixel's coverage count lays in sub-row r: the middle rows' first, so that the pixel's
// top-left sample (which answers for the whole pixel where the clip is asked about pixels) is inside from
// a little over half the samples on.
int32_t SamplesInSubRow(int32_t count, int32_t r) {
  static constexpr int32_t kOrder[4] = {2, 3, 0, 1};  // sub-row r is filled kOrder[r]-th
  // Example: a count of 6 gives sub-row 2 all 4 samples, sub-row 3 the other 2 (6 - 4), and
  // sub-rows 0 and 1 none, since 6 - 8 and 6 - 12 clamp to 0.
  return std::clamp(count - 4 * kOrder[r], 0, 4);
}

}  // namespace

RasterSpanMask::RasterSpanMask(std::vector<RowSpan>* spans) {
  // Sorting by row and then by start column puts each row's spans together, so a new span only
  // ever has to be joined with the last span kept for its row.
  std::sort(spans->begin(), spans->end(),
            [](const RowSpan& a, const RowSpan& b) { return a.y < b.y || (a.y == b.y && a.x0 < b.x0); });
  spans_.reserve(spans->size());
  if (!spans->empty()) {
    firstRow_ = yMin_ = spans->front().y;
    yMax_ = spans->back().y;
    // There is one entry for each row from yMin_ to yMax_, plus the closing entry. The 64-bit
    // difference keeps row ranges near the int32 limits from overflowing.
    rowStart_.reserve(static_cast<size_t>(int64_t{yMax_} - yMin_ + 2));
  }
  int64_t row = firstRow_;  // the next row to start
  for (const RowSpan& s : *spans) {
    // Every row up to this span's row gets a start equal to the number of spans kept so far. A row
    // with no spans therefore gets an empty range.
    for (; row <= s.y; ++row) rowStart_.push_back(static_cast<int32_t>(spans_.size()));
    // Overlapping and touching spans of a row join.
    if (static_cast<int64_t>(spans_.size()) > rowStart_.back() &&
        static_cast<int64_t>(s.x0) <= static_cast<int64_t>(spans_.back().x1) + 1) {
      // The current row already has a span, and this one starts at most one column past its end:
      // 5..9 then 10..12 gives 5..12. The max keeps a span lying wholly inside the last one from
      // shrinking it.
      spans_.back().x1 = std::max(spans_.back().x1, s.x1);
    } else {
      spans_.push_back({s.x0, s.x1});
    }
    // The starting bounds (1 > 0) mean no span has been seen yet, so the first span sets them
    // outright.
    if (xMin_ > xMax_) {
      xMin_ = s.x0;
      xMax_ = s.x1;
    } else {
      xMin_ = std::min(xMin_, s.x0);
      xMax_ = std::max(xMax_, s.x1);
    }
  }
  // The closing entry lets RowEnd read rowStart_[r + 1] for the last row. With no spans, rowStart_
  // is just {0}.
  rowStart_.push_back(static_cast<int32_t>(spans_.size()));
  // Swapping with a temporary releases the caller's storage and not just its contents, so the
  // unpacked list does not stay allocated beside the packed one.
  std::vector<RowSpan>().swap(*spans);
}

void RasterSpanMask::GetBounds(int32_t* xMin, int32_t* yMin, int32_t* xMax, int32_t* yMax) const {
  *xMin = xMin_;
  *yMin = yMin_;
  *xMax = xMax_;
  *yMax = yMax_;
}

const RasterSpanMask::Span* RasterSpanMask::RowBegin(int32_t y) const {
  const int64_t r = static_cast<int64_t>(y) - firstRow_;
  // A row before firstRow_ or past the last held row gets begin == end, which is an empty range.
  if (r < 0 || r + 1 >= static_cast<int64_t>(rowStart_.size())) return spans_.data();
  return spans_.data() + rowStart_[r];
}

const RasterSpanMask::Span* RasterSpanMask::RowEnd(int32_t y) const {
  const int64_t r = static_cast<int64_t>(y) - firstRow_;
  if (r < 0 || r + 1 >= static_cast<int64_t>(rowStart_.size())) return spans_.data();
  return spans_.data() + rowStart_[r + 1];
}

const RasterSpanMask::Span* RasterSpanMask::FirstReaching(int32_t y, int32_t x) const {
  // A row's spans are sorted with gaps between them, so their ends rise and the predicate x1 < x
  // holds for a prefix, as lower_bound needs. Example: spans 2..4 and 8..9 with x = 5 give 8..9.
  return std::lower_bound(RowBegin(y), RowEnd(y), x, [](const Span& s, int32_t v) { return s.x1 < v; });
}

bool RasterSpanMask::Contains(int32_t x, int32_t y) const {
  const Span* s = FirstReaching(y, x);
  return s != RowEnd(y) && s->x0 <= x;
}

bool RasterSpanMask::ContainsSpan(int32_t x0, int32_t x1, int32_t y) const {
  const Span* s = FirstReaching(y, x0);
  // Touching spans were joined, so a run x0..x1 that is inside the mask lies in a single span.
  // Checking the span that reaches x0 is therefore enough.
  return s != RowEnd(y) && s->x0 <= x0 && s->x1 >= x1;
}

void RasterSpanMask::ClipAntiAliasRows(RasterBitmap* buffer, int32_t x0, int32_t x1, int32_t y) const {
  const int64_t width = buffer->GetWidth();
  const int64_t stride = buffer->GetRowSize();
  uint8_t* data = buffer->GetData();
  // These are sample columns: pixel p holds samples 4p .. 4p + 3, so pixels 2..3 run from sample 8
  // up to a limit of 16.
  const int64_t start = 4 * static_cast<int64_t>(x0), limit = 4 * (static_cast<int64_t>(x1) + 1);
  for (int32_t i = 0; i < 4; ++i) {
    uint8_t* row = data + i * stride;
    const int64_t r = 4 * static_cast<int64_t>(y) + i;
    int64_t c = start;
    // A sub-row outside the held rows skips the loop, and the final clear then covers its whole
    // range.
    if (r >= yMin_ && r <= yMax_) {
      const auto sy = static_cast<int32_t>(r);
      const Span* end = RowEnd(sy);
      for (const Span* s = FirstReaching(sy, static_cast<int32_t>(std::clamp<int64_t>(c, INT32_MIN, INT32_MAX)));
           s != end && c < limit; ++s) {
        // This clears the gap before the span. c then moves past the span and never moves back,
        // because the first span found may begin before start.
        RasterEdgeScanner::ClearSampleRun(row, c, static_cast<int64_t>(s->x0) - 1, width);
        c = std::max<int64_t>(c, static_cast<int64_t>(s->x1) + 1);
      }
    }
    // Whatever lies past the last span reached is cleared here, or the whole range for a sub-row
    // with no spans.
    RasterEdgeScanner::ClearSampleRun(row, c, limit - 1, width);
  }
}

bool RasterSpanMask::Validate() const {
  if (rowStart_.empty() || rowStart_.back() != static_cast<int32_t>(spans_.size())) return false;
  for (size_t r = 0; r + 1 < rowStart_.size(); ++r) {
    if (rowStart_[r] > rowStart_[r + 1]) return false;
    for (int32_t i = rowStart_[r]; i < rowStart_[r + 1]; ++i) {
      if (spans_[i].x0 > spans_[i].x1) return false;
      if (i > rowStart_[r] && static_cast<int64_t>(spans_[i - 1].x1) + 1 >= spans_[i].x0) return false;
    }
  }
  return true;
}

RasterSpanCollector::RasterSpanCollector(int32_t rows, int64_t maxSpans) : rows_(rows), maxSpans_(maxSpans) {}

bool RasterSpanCollector::Add(int32_t y, int32_t x0, int32_t x1) {
  if (full_) return false;
  // Rows outside 0 .. rows - 1 and reversed ranges are dropped but still return true, so callers
  // carry on. Only the bound stops them.
  if (y < 0 || y >= rows_ || x0 > x1) return true;
  if (static_cast<int64_t>(spans_.size()) >= maxSpans_) {
    // full_ never resets, so every later Add fails as well.
    full_ = true;
    return false;
  }
  spans_.push_back({y, x0, x1});
  return true;
}

bool RasterSpanCollector::AddCoverageRow(const uint8_t* coverage, int32_t x, int32_t count, int32_t y, bool antiAlias,
                                         const uint8_t gamma[17]) {
  if (!antiAlias) {
    for (int32_t i = 0; i < count;) {
      // Without anti-aliasing, each maximal run of pixels with coverage of 128 or more becomes one
      // span. Example: coverage 0, 200, 255, 90 at x = 10 gives 11..12.
      if (coverage[i] < 128) {
        ++i;
        continue;
      }
      int32_t e = i;
      while (e + 1 < count && coverage[e + 1] >= 128) ++e;
      if (!Add(y, x + i, x + e)) return false;
      i = e + 1;
    }
    return true;
  }
  // The sample count whose gamma value lies closest to each coverage, made once for the table in use.
  if (!samplesMade_ || std::memcmp(samplesGamma_, gamma, sizeof samplesGamma_) != 0) {
    samplesMade_ = true;
    std::memcpy(samplesGamma_, gamma, sizeof samplesGamma_);
    for (int32_t c = 0, n = 0; c < 256; ++c) {
      while (n < 16 && std::abs(gamma[n + 1] - c) <= std::abs(gamma[n] - c)) ++n;
      samples_[c] = static_cast<uint8_t>(c == 0 ? 0 : n);
    }
  }
  const uint8_t* samples = samples_;
  for (int32_t r = 0; r < 4; ++r) {
    const int64_t sy = 4 * static_cast<int64_t>(y) + r;
    if (sy > INT32_MAX) break;
    int64_t runStart = 0, runEnd = -2;  // samples of the open run, none while runEnd < runStart
    for (int32_t i = 0; i < count; ++i) {
      const int32_t n = SamplesInSubRow(samples[coverage[i]], r);
      if (n == 0) continue;
      // Partly covered pixels lie against their fuller neighbour, so that an edge adds no gaps.
      const uint8_t left = i > 0 ? coverage[i - 1] : 0, right = i + 1 < count ? coverage[i + 1] : 0;
      const int64_t px = 4 * (static_cast<int64_t>(x) + i);
      // Example: pixel 10 with 3 samples here and a right neighbour fuller than its left neighbour
      // gets samples 41..43, which meet pixel 11's samples starting at 44. Otherwise it gets
      // 40..42.
      const int64_t s = right > left ? px + 4 - n : px, e = s + n - 1;
      // A sample range that starts right after the open run extends that run, so neighbouring
      // pixels make one span instead of many.
      if (s == runEnd + 1) {
        runEnd = e;
        continue;
      }
      if (runEnd >= runStart &&
          !Add(static_cast<int32_t>(sy), static_cast<int32_t>(runStart), static_cast<int32_t>(runEnd))) {
        return false;
      }
      runStart = s;
      runEnd = e;
    }
    if (runEnd >= runStart &&
        !Add(static_cast<int32_t>(sy), static_cast<int32_t>(runStart), static_cast<int32_t>(runEnd))) {
      return false;
    }
  }
  return true;
}

bool RasterSpanCollector::AddScanner(RasterEdgeScanner* scanner, int32_t first, int32_t last) {
  for (int32_t y = std::max(first, 0); y <= last && y < rows_; ++y) {
    int32_t x0, x1;
    // Each row is drained until the scanner has no more spans for it. A full collector stops at
    // once.
    while (scanner->NextSpan(y, &x0, &x1)) {
      if (!Add(y, x0, x1)) return false;
    }
  }
  return true;
}

std::shared_ptr<const RasterSpanMask> RasterSpanCollector::Finish() {
  // The mask's constructor empties spans_, so GetCount reads 0 afterwards, while full_ keeps its
  // value.
  return std::make_shared<const RasterSpanMask>(&spans_);
}
