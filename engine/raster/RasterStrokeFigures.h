// The figures a stroke outline is made of, segment by segment: a segment's quadrilateral with its caps, the
// join figure at its end, and the circle of a lone round-capped point. The outline builder adds them in path
// order; a stroke drawn in bands of rows rebuilds the figures of any one segment from where it starts.
#pragma once

#include <cstdint>

#include "engine/raster/RasterPath.h"

// The line cap and join codes of a RasterState.
enum RasterLineCap : int32_t { kCapButt = 0, kCapRound = 1, kCapProjecting = 2 };
enum RasterLineJoin : int32_t { kJoinMiter = 0, kJoinRound = 1, kJoinBevel = 2 };

class RasterStrokeFigures {
 public:
  struct Style {
    double width;
    int32_t cap;  // a RasterLineCap
    int32_t join;  // a RasterLineJoin
    double miterLimit;
    bool forceClose;  // every quadrilateral gets its closing point (stroke-adjust hints refer to it)
  };

  // One step of the walk over a path of lines, repeated points passed over: a segment from point i0 (the
  // same as i1) to point j0 (the same as j1), whose join turns towards point k0; or a subpath of one
  // distinct point (dot), which only a round cap shows.
  struct Segment {
    int32_t i0, i1, j0, j1, k0;
    int32_t start0;  // the subpath's first point
    bool dot;
    bool first;  // the subpath's first segment, or its lone point
    bool last;  // the subpath's last segment
    bool closed;
  };

  // Where a segment's figures went in the outline: its first point, the starts of its quadrilateral's left
  // and right sides, and where the join figure starts.
  struct Placed {
    int32_t moveTo, left, right, join;
  };

  // path (lines only) must outlive this.
  RasterStrokeFigures(const RasterPath& path, const Style& style);

  // Calls visit(const Segment&) for each segment and each lone first point, in path order, while it returns
  // true.
  template <typename Visit>
  void ForEach(Visit visit) const;

  // The segment or lone point that ForEach gave for i0 in the subpath that starts at start0.
  Segment At(int32_t i0, int32_t start0) const;

  // Adds a segment's figures (for a dot, its circle when the cap is round) to out.
  Placed Add(RasterPath* out, const Segment& s) const;

  const Style& GetStyle() const { return style_; }

  // How far, as a multiple of the width, a segment's figures reach from its two points: a round cap's or a
  // circle's control points, a projecting corner, or a miter's tip.
  double ReachFactor() const;

 private:
  // The last index reached from p through points equal to the one before, within p's subpath.
  int32_t RunEnd(int32_t p) const {
    int32_t q = p;
    while (q + 1 < n_ && !(fl_[q] & kPathLast) && pts_[q + 1].x == pts_[q].x && pts_[q + 1].y == pts_[q].y) ++q;
    return q;
  }

  const RasterPoint* pts_;
  const uint8_t* fl_;
  int32_t n_;
  Style style_;
};

template <typename Visit>
void RasterStrokeFigures::ForEach(Visit visit) const {
  int32_t start0 = 0, start1 = 0;
  bool closed = false;
  int32_t i0 = 0, i1 = n_ > 0 ? RunEnd(0) : 0;
  while (i1 < n_) {
    if (fl_[i0] & kPathFirst) {
      start0 = i0;
      start1 = i1;
      closed = (fl_[i0] & kPathClosed) != 0;
    }
    const int32_t j0 = i1 + 1;
    const int32_t j1 = j0 < n_ ? RunEnd(j0) : j0;
    if (fl_[i1] & kPathLast) {
      // One distinct point left in the subpath: a lone point when the subpath starts here, else the end of
      // its last segment.
      if (i0 == start0 && !visit(Segment{i0, i1, j0, j1, j0, start0, true, true, true, closed})) return;
    } else {
      if (j0 >= n_) break;  // a subpath without its end flag: nothing after it to reach
      const bool last = (fl_[j1] & kPathLast) != 0;
      if (!visit(Segment{i0, i1, j0, j1, last ? start1 + 1 : j1 + 1, start0, false, i0 == start0, last, closed})) {
        return;
      }
    }
    i0 = j0;
    i1 = j1;
  }
}
