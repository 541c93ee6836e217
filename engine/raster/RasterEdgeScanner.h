// Scan conversion of an edge list: spans row by row under the nonzero or even-odd rule, point and span
// containment for clip paths, and 4 x 4 sub-sampled rows for anti-aliasing. Crossings are indexed per
// row; a path whose crossings would not fit the memory budget is converted band by band, same spans.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/raster/RasterEdgeList.h"

class RasterBitmap;

// The pixel columns x0..x1 (x0 <= x1) an edge touches within row y, with the edge's winding count there
// (-1, 0 or +1; 0 in rows whose top line the edge does not cross).
struct RasterCrossing {
  int32_t y;
  int32_t x0;
  int32_t x1;
  int32_t winding;
};

class RasterEdgeScanner {
 public:
  // Crossings held at one time; a path with more is converted in bands of rows. What the rows need of an
  // edge counts here as a few crossings' worth, so that a band is sized by the rows in use both ways.
  static constexpr int64_t kMaxCrossings = int64_t{1} << 20;

  // The list must outlive the scanner; it need not be sorted (a path converted in bands walks its edges
  // in order of their first rows through an index). Rows outside clipYMin..clipYMax are not scanned.
  // crossingBudget bounds the crossings held at once (tests lower it to exercise the bands).
  RasterEdgeScanner(const RasterEdgeList* list, bool evenOdd, int32_t clipYMin, int32_t clipYMax,
                    int64_t crossingBudget = kMaxCrossings);
  ~RasterEdgeScanner();
  RasterEdgeScanner(const RasterEdgeScanner&) = delete;
  RasterEdgeScanner& operator=(const RasterEdgeScanner&) = delete;

  // Column bounds of all edges and the scanned rows (x min > x max and y min > y max when empty).
  void GetBounds(int32_t* xMin, int32_t* yMin, int32_t* xMax, int32_t* yMax) const;
  // The bounds of a sub-sample scanner in pixels (floor division by 4).
  void GetAntiAliasBounds(int32_t* xMin, int32_t* yMin, int32_t* xMax, int32_t* yMax) const;
  // True when the rows were clamped to the clip.
  bool HasPartialClip() const { return partialClip_; }
  // True when the rows are converted a band at a time.
  bool IsBanded() const { return bandRows_ > 0; }
  // How many times an edge's rows and slope were worked out: once per edge for a walk down the rows.
  int64_t StepsMade() const { return stepsMade_; }

  // Next span of row y, left to right across calls; false when the row has no more. Moving to another
  // row restarts that row.
  bool NextSpan(int32_t y, int32_t* x0, int32_t* x1);
  // A point on an edge counts as inside.
  bool Contains(int32_t x, int32_t y);
  bool ContainsSpan(int32_t x0, int32_t x1, int32_t y);

  // Renders the coverage of pixel row y (scanner rows 4y..4y+3) into the 4-row, 1-bit anti-alias buffer
  // and returns the pixel columns touched in x0..x1 (x0 > x1 when none). Only the buffer bytes of
  // columns x0..x1 are defined afterwards; they hold exactly the samples of the spans.
  void RenderAntiAliasRows(RasterBitmap* buffer, int32_t* x0, int32_t* x1, int32_t y);
  // Clears, in each of the buffer's 4 rows, the samples of columns x0..x1 outside this path's spans.
  void ClipAntiAliasRows(RasterBitmap* buffer, const int32_t* x0, const int32_t* x1, int32_t y);
  // Clears samples s..e (cut to the row's width) of one row of a 1-bit anti-alias buffer.
  static void ClearSampleRun(uint8_t* row, int64_t s, int64_t e, int64_t width);

  // The crossings of the current band are sorted by row and column, with x0 <= x1, windings of -1, 0 or
  // +1, and a row index that matches them.
  bool Validate() const;

 private:
  // What the rows of one band need of an edge, worked out when the band is built so that a crossing costs a
  // few loads.
  struct EdgeStep {
    double x0, y0, dxdy;          // the edge's stored start and slope: every row line is taken from these
    double xl, xr;                // its column extent; a row line's x is clamped into it
    int32_t firstRow, lastRow;    // its rows within the scanned ones (firstRow > lastRow: none)
    int32_t windFirst;            // the rows whose top line it crosses, where it counts for winding:
    uint32_t windRows;            // windRows of them from windFirst on
    int32_t col0, col1;           // horizontal and vertical edges: their fixed columns
    int32_t column;               // sloped, while a band is built: the floored column of the next row's top line
    int8_t winding;               // +1 or -1 in the winding rows
    uint8_t kind;                 // fixed columns, sloped, or sloped with columns beyond the int limits
  };
  struct SpanWalk {
    int32_t index;
    int32_t end;
    int32_t winding;
  };

  bool Inside(int32_t winding) const { return evenOdd_ ? (winding & 1) != 0 : winding != 0; }
  // Makes row y's crossings available; false when y is outside the scanned rows. A row of the band held
  // is answered inline (the band always lies within the scanned rows).
  bool EnsureRow(int32_t y) { return (y >= bandY0_ && y <= bandY1_) || LoadRow(y); }
  bool LoadRow(int32_t y);
  // Builds the steps of a band's edges (banded only), then its crossings from the steps held.
  void BuildBand(int32_t r0, int32_t r1);
  // Keeps the steps of the held band's last-row edges that reach row r0, in that row's order, as the first
  // steps; returns their count.
  int32_t CarryOn(int32_t r0);
  // The first `carried` steps are live from row r0 on, in that order.
  void BuildCrossings(int32_t r0, int32_t r1, int32_t carried);
  // Sorts the row's first count crossings and the added ones after them apart, then merges the two runs.
  // Kept out of line: the rows of small fills, which never come here, keep a tight loop.
  [[gnu::noinline]] void SortAndMerge(RasterCrossing* row, int32_t count, int32_t added);
  int32_t RowBegin(int32_t y) const { return rowIndex_[y - bandY0_]; }
  int32_t RowEnd(int32_t y) const { return rowIndex_[y - bandY0_ + 1]; }
  SpanWalk WalkRow(int32_t y) const { return {RowBegin(y), RowEnd(y), 0}; }
  bool NextSpanIn(SpanWalk* walk, int32_t* x0, int32_t* x1) const;
  // The scanned rows of edge e: the row of its upper end clamped to yMin_ - 1 .. yMax_ + 1, and its rows
  // within the scanned ones (first > last: none). Returns the count of those.
  int64_t RowsOf(const RasterEdge& e, int32_t* startRow, int32_t* first, int32_t* last) const;
  // The step of edge e; returns the count of its scanned rows.
  int64_t MakeStep(const RasterEdge& e, EdgeStep* s) const;
  // Sets up banding: the edges in order of their first rows and how far each prefix of them reaches.
  void PlanBands(int64_t total, int64_t budget);
  // Edge `id`'s crossing of row y, the edge entering the rows at y when `enters`; its y field holds `id`.
  static RasterCrossing Cross(EdgeStep* s, int32_t id, int32_t y, bool enters);
  // Sorts a row whose crossings before `from` are in order.
  static void SortRow(RasterCrossing* c, int32_t n, int32_t from);
  // Sorts n crossings, most of them in order already.
  static void SortNearlySorted(RasterCrossing* c, int32_t n);
  void FreeBlocks();

  const RasterEdgeList* list_;
  bool evenOdd_;
  int32_t xMin_ = 1, yMin_ = 1, xMax_ = 0, yMax_ = 0;
  bool partialClip_ = false;

  RasterCrossing* crossings_ = nullptr;
  int32_t crossingCount_ = 0;
  int32_t crossingCapacity_ = 0;
  int32_t* rowIndex_ = nullptr;  // bandY1_ - bandY0_ + 2 entries
  int32_t rowIndexCapacity_ = 0;
  int32_t bandY0_ = 1, bandY1_ = 0;  // rows whose crossings are held
  int32_t bandRows_ = 0;             // height of a band; 0 = all rows in one band
  EdgeStep* steps_ = nullptr;        // one per edge of the band held
  int32_t stepCount_ = 0;
  int32_t stepCapacity_ = 0;
  uint32_t* order_ = nullptr;  // its edges by first row, then the row's edges in order (the last row's kept)
  int32_t orderCapacity_ = 0;
  int32_t lastActive_ = 0;  // where in order_ the band's last row's edges are, and how many
  int32_t lastLive_ = 0;
  int32_t nextEdge_ = -1;   // banded: the first edge (in order of upper rows) below the band held; -1 none
  // Up to this many crossings of edges entering at one row take their places in the row's insertion sort,
  // each moving past the row's crossings once at most; more are sorted apart and merged in from a copy
  // held here.
  static constexpr int32_t kFewEntering = 4;
  RasterCrossing* entering_ = nullptr;
  int32_t enteringCapacity_ = 0;
  // Banded only: the edges in order of their upper rows (null when the list is sorted and gives that
  // order itself), and for each prefix of that order the last row any of its edges reaches.
  int32_t* byRow_ = nullptr;
  int32_t* reach_ = nullptr;

  int64_t stepsMade_ = 0;
  int32_t cursorRow_ = 0;     // NextSpan's row
  int32_t cursorOffset_ = 0;  // next crossing, counted from the row's first
  int32_t cursorWinding_ = 0;
};
