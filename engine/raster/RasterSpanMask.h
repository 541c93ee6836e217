// A clip shape held as spans: in each scan row, the sorted, disjoint column ranges that lie inside. Shapes that
// have no outline (what Type 3 glyphs paint) clip through it; the collector gathers their spans from coverage
// and from paths, within a bound on the spans held.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class RasterBitmap;
class RasterEdgeScanner;

class RasterSpanMask {
 public:
  struct Span {
    int32_t x0, x1;  // inclusive
  };
  struct RowSpan {
    int32_t y, x0, x1;
  };

  // The spans in any order, overlapping or touching ones of a row joined. The list is emptied.
  explicit RasterSpanMask(std::vector<RowSpan>* spans);
  RasterSpanMask(const RasterSpanMask&) = delete;
  RasterSpanMask& operator=(const RasterSpanMask&) = delete;

  bool IsEmpty() const { return spans_.empty(); }
  // Columns and rows holding spans (x min > x max when empty).
  void GetBounds(int32_t* xMin, int32_t* yMin, int32_t* xMax, int32_t* yMax) const;
  bool Contains(int32_t x, int32_t y) const;
  bool ContainsSpan(int32_t x0, int32_t x1, int32_t y) const;
  // Clears, in each of the buffer's 4 rows (scan rows 4y .. 4y + 3), the samples of pixel columns x0..x1
  // outside the spans.
  void ClipAntiAliasRows(RasterBitmap* buffer, int32_t x0, int32_t x1, int32_t y) const;

  // Rows are indexed in order, and every row's spans are sorted, with gaps between them.
  bool Validate() const;

 private:
  // The spans of row y; empty outside the rows held.
  const Span* RowBegin(int32_t y) const;
  const Span* RowEnd(int32_t y) const;
  // The first span of the row that ends at or right of x.
  const Span* FirstReaching(int32_t y, int32_t x) const;

  int32_t firstRow_ = 0;
  int32_t xMin_ = 1, xMax_ = 0, yMin_ = 1, yMax_ = 0;
  std::vector<int32_t> rowStart_;  // one per row, and the end
  std::vector<Span> spans_;
};

// Gathers the spans of a shape row by row (scan rows 0 .. rows - 1; others are dropped) until it holds its bound.
class RasterSpanCollector {
 public:
  // Far above what a page of text at 1200 dpi used as a clip needs (a few million).
  static constexpr int64_t kMaxSpans = int64_t{1} << 24;

  explicit RasterSpanCollector(int32_t rows, int64_t maxSpans = kMaxSpans);

  // False, and nothing added, once the bound is reached.
  bool Add(int32_t y, int32_t x0, int32_t x1);
  // The coverage bytes of one pixel row (pixels x .. x + count - 1 of pixel row y): with anti-aliasing each
  // pixel gives the sub-samples whose count the gamma table maps closest to its coverage, laid from the side
  // of its fuller neighbour; without, a pixel of coverage 128 or more is inside.
  bool AddCoverageRow(const uint8_t* coverage, int32_t x, int32_t count, int32_t y, bool antiAlias,
                      const uint8_t gamma[17]);
  // The spans of rows first .. last of a scanner (scan coordinates, as the collector's).
  bool AddScanner(RasterEdgeScanner* scanner, int32_t first, int32_t last);
  bool IsFull() const { return full_; }
  int64_t GetCount() const { return static_cast<int64_t>(spans_.size()); }
  std::shared_ptr<const RasterSpanMask> Finish();

 private:
  int32_t rows_;
  std::vector<RasterSpanMask::RowSpan> spans_;
  int64_t maxSpans_;
  bool full_ = false;
  // Coverage to sub-sample count for the gamma table last given, made once rather than for every glyph row.
  bool samplesMade_ = false;
  uint8_t samplesGamma_[17] = {};
  uint8_t samples_[256] = {};
};
