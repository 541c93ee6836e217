#include "engine/raster/RasterEdgeList.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/raster/RasterCurve.h"

namespace {

// One stroke-adjust hint resolved against the device-space points.
struct HintSnap {
  int32_t first;
  int32_t last;
  bool vertical;
  double a, m, b;  // positions of the control edges and their middle
  double ta, tm, tb;  // the pixel-boundary targets they snap to
};

bool Within(double v, double centre) { return v > centre - 0.01 && v < centre + 0.01; }

// Resolves the hints; false when one of them has control edges that are not parallel and axis-aligned,
// which leaves the whole path unsnapped.
bool BuildSnaps(const RasterPath& path, const RasterPoint* pts, HintSnap* snaps, int32_t* snapCount) {
  const int32_t n = path.GetCount();
  *snapCount = 0;
  for (int32_t h = 0; h < path.GetHintCount(); ++h) {
    const RasterPathHint& hint = path.GetHints()[h];
    // Hints naming points that do not exist are skipped (the path only stores valid ones; this keeps the
    // reads in bounds whatever the caller did).
    if (hint.control0 < 0 || hint.control0 >= n - 1 || hint.control1 < 0 || hint.control1 >= n - 1 ||
        hint.firstPoint < 0 || hint.firstPoint > hint.lastPoint || hint.lastPoint >= n)
      continue;
    const RasterPoint& p0 = pts[hint.control0];
    const RasterPoint& p1 = pts[hint.control0 + 1];
    const RasterPoint& q0 = pts[hint.control1];
    const RasterPoint& q1 = pts[hint.control1 + 1];
    HintSnap snap{};
    if (p0.x == p1.x && q0.x == q1.x) {
      snap.vertical = true;
      snap.a = p0.x;
      snap.b = q0.x;
    } else if (p0.y == p1.y && q0.y == q1.y) {
      snap.vertical = false;
      snap.a = p0.y;
      snap.b = q0.y;
    } else {
      *snapCount = 0;
      return false;
    }
    if (snap.b < snap.a) std::swap(snap.a, snap.b);
    snap.m = (snap.a + snap.b) / 2;
    snap.ta = std::floor(snap.a + 0.5);
    snap.tb = std::floor(snap.b + 0.5);
    if (snap.tb == snap.ta) snap.tb = snap.ta + 1;
    snap.tb -= 0.01;
    snap.tm = (snap.ta + snap.tb) / 2;
    snap.first = hint.firstPoint;
    snap.last = hint.lastPoint;
    snaps[(*snapCount)++] = snap;
  }
  return true;
}

void ApplySnaps(const HintSnap* snaps, int32_t snapCount, RasterPoint* pts) {
  for (int32_t s = 0; s < snapCount; ++s) {
    const HintSnap& snap = snaps[s];
    for (int32_t i = snap.first; i <= snap.last; ++i) {
      double& v = snap.vertical ? pts[i].x : pts[i].y;
      if (Within(v, snap.a)) {
        v = snap.ta;
      } else if (Within(v, snap.m)) {
        v = snap.tm;
      } else if (Within(v, snap.b)) {
        v = snap.tb;
      }
    }
  }
}

}  // namespace

namespace {

// The box a fill can reach, widened by the margin beyond which an edge cannot touch its pixels.
struct Reach {
  double x0, y0, x1, y1;
  explicit Reach(const RasterEdgeBox& b) : x0(b.x0 - 1.0), y0(b.y0 - 1.0), x1(b.x1 + 2.0), y1(b.y1 + 2.0) {}
  // True when the bounds lie wholly beyond one side.
  bool Beyond(double xMin, double yMin, double xMax, double yMax) const {
    return xMax < x0 || xMin > x1 || yMax < y0 || yMin > y1;
  }
  bool Holds(double xMin, double yMin, double xMax, double yMax) const {
    return xMin >= x0 && xMax <= x1 && yMin >= y0 && yMax <= y1;
  }
};

// The bounds of count (> 0) points.
struct PointBounds {
  double x0, y0, x1, y1;
  PointBounds(double ax0, double ay0, double ax1, double ay1) : x0(ax0), y0(ay0), x1(ax1), y1(ay1) {}
  PointBounds(const RasterPoint* p, int32_t count) : PointBounds(Of([p](int32_t i) { return p[i]; }, count)) {}
  // The bounds of the points get(i), i < count.
  template <typename Get>
  static PointBounds Of(const Get& get, int32_t count) {
    const RasterPoint first = get(0);
    PointBounds b(first.x, first.y, first.x, first.y);
    for (int32_t i = 1; i < count; ++i) {
      const RasterPoint p = get(i);
      b.x0 = std::min(b.x0, p.x);
      b.y0 = std::min(b.y0, p.y);
      b.x1 = std::max(b.x1, p.x);
      b.y1 = std::max(b.y1, p.y);
    }
    return b;
  }
};

bool BeyondReach(const Reach& r, RasterPoint a, RasterPoint b, RasterPoint c, RasterPoint d) {
  return r.Beyond(std::min(std::min(a.x, b.x), std::min(c.x, d.x)), std::min(std::min(a.y, b.y), std::min(c.y, d.y)),
                  std::max(std::max(a.x, b.x), std::max(c.x, d.x)), std::max(std::max(a.y, b.y), std::max(c.y, d.y)));
}

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// +1 or -1 when the closed polygon pts[0..count) turns one way only, once round (a convex figure, whose
// curves, inside their control polygon, bound a convex region too: winding 1 inside, 0 outside, of that
// sign); 0 otherwise. Repeated points are passed over; turns within rounding of straight count as none.
int32_t ConvexTurn(const RasterPoint* pts, int32_t count) {
  int32_t sign = 0, xFlips = 0, yFlips = 0, xSign = 0, ySign = 0, xFirst = 0, yFirst = 0;
  double px = 0, py = 0, fx = 0, fy = 0;
  bool any = false;
  const auto turn = [&](double ex, double ey) {
    const double c = Cross(px, py, ex, ey);
    const double scale = (std::fabs(px) + std::fabs(py)) * (std::fabs(ex) + std::fabs(ey));
    if (std::fabs(c) <= 1e-9 * scale) return true;
    const int32_t s = c > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
    return true;
  };
  const auto flips = [](double v, int32_t* last, int32_t* first, int32_t* count) {
    const int32_t s = v > 0 ? 1 : (v < 0 ? -1 : 0);
    if (s == 0) return;
    if (*first == 0) *first = s;
    if (*last != 0 && s != *last) ++*count;
    *last = s;
  };
  for (int32_t k = 0; k < count; ++k) {
    const RasterPoint& a = pts[k];
    const RasterPoint& b = pts[k + 1 < count ? k + 1 : 0];
    const double ex = b.x - a.x, ey = b.y - a.y;
    if (ex == 0 && ey == 0) continue;
    if (!any) {
      fx = ex;
      fy = ey;
      any = true;
    } else if (!turn(ex, ey)) {
      return 0;
    }
    flips(ex, &xSign, &xFirst, &xFlips);
    flips(ey, &ySign, &yFirst, &yFlips);
    px = ex;
    py = ey;
  }
  if (!any || !turn(fx, fy)) return 0;
  // Once round, the direction's x and y components each change sign twice (counting the wrap).
  if (xSign != 0 && xSign != xFirst) ++xFlips;
  if (ySign != 0 && ySign != yFirst) ++yFlips;
  return xFlips <= 2 && yFlips <= 2 ? sign : 0;
}

// True when every corner of the reach lies inside the polygon of the subpath's points on its outline
// (starts, line ends, curve ends), which a convex figure of that turn contains.
bool CoversReach(const RasterPoint* pts, const uint8_t* flags, int32_t first, int32_t end, int32_t sign,
                 const Reach& r) {
  const double cx[4] = {r.x0, r.x1, r.x1, r.x0}, cy[4] = {r.y0, r.y0, r.y1, r.y1};
  RasterPoint a = pts[first];
  bool any = false;
  for (int32_t i = first + 1; i <= end; ++i) {
    int32_t at = i;
    if (i < end) {
      if ((flags[i] & kPathCurve) && i + 2 < end) {
        at = i + 2;
        i += 2;
      }
    } else {
      at = first;  // the closing edge
    }
    const RasterPoint b = pts[at];
    const double ex = b.x - a.x, ey = b.y - a.y;
    if (ex == 0 && ey == 0) continue;
    for (int32_t c = 0; c < 4; ++c) {
      if (!(Cross(ex, ey, cx[c] - a.x, cy[c] - a.y) * sign > 0)) return false;
    }
    any = true;
    a = b;
  }
  return any;
}

// The loop pts[first..end) when it has at most two distinct points, in order: it goes back and forth along
// one segment, winds 0 everywhere and touches the pixels of that segment only.
std::optional<std::array<RasterPoint, 2>> TwoPointLoop(const RasterPoint* pts, int32_t first, int32_t end) {
  const RasterPoint p0 = pts[first];
  std::optional<RasterPoint> other;
  for (int32_t i = first + 1; i < end; ++i) {
    const RasterPoint q = pts[i];
    if (q.x == p0.x && q.y == p0.y) continue;
    if (!other) {
      other = q;
    } else if (q.x != other->x || q.y != other->y) {
      return std::nullopt;
    }
  }
  const RasterPoint p1 = other.value_or(p0);
  if (p1.x < p0.x || (p1.x == p0.x && p1.y < p0.y)) return std::array<RasterPoint, 2>{p1, p0};
  return std::array<RasterPoint, 2>{p0, p1};
}

// True when the piece from a through the controls to b (a line when count is 2) cannot enter the reach:
// its control points lie beyond one side of it, or on one side of the chord's line with the reach strictly
// on the other.
bool PieceMissesReach(const Reach& r, const RasterPoint* ctl, int32_t count) {
  const PointBounds bounds(ctl, count);
  if (r.Beyond(bounds.x0, bounds.y0, bounds.x1, bounds.y1)) return true;
  const RasterPoint a = ctl[0], b = ctl[count - 1];
  const double ex = b.x - a.x, ey = b.y - a.y;
  if (ex == 0 && ey == 0) return false;
  int32_t hull = 0;
  for (int32_t k = 1; k + 1 < count; ++k) {
    const double c = Cross(ex, ey, ctl[k].x - a.x, ctl[k].y - a.y);
    const int32_t s = c > 0 ? 1 : (c < 0 ? -1 : 0);
    if (s != 0 && hull != 0 && s != hull) return false;
    if (s != 0) hull = s;
  }
  const double cx[4] = {r.x0, r.x1, r.x1, r.x0}, cy[4] = {r.y0, r.y0, r.y1, r.y1};
  int32_t side = 0;
  for (int32_t c = 0; c < 4; ++c) {
    const double v = Cross(ex, ey, cx[c] - a.x, cy[c] - a.y);
    const int32_t s = v > 0 ? 1 : (v < 0 ? -1 : 0);
    if (s == 0 || (side != 0 && s != side) || s == hull) return false;
    side = s;
  }
  return true;
}

// What a loop that is not one convex turn adds to the winding of every pixel of the reach, when that is
// the same for all of them: 0 for a loop on two points only (it goes back and forth along one line), the
// winding round the reach's corner for one no piece of which enters the reach (a curve piece winds there
// as its chord). Empty when neither.
std::optional<int32_t> SteadyWinding(const RasterPoint* pts, const uint8_t* flags, int32_t first, int32_t end,
                                     const Reach& r) {
  const RasterPoint p0 = pts[first];
  if (TwoPointLoop(pts, first, end)) return 0;
  // Winding round the reach's top left corner, pieces taken in the edge walk's order, the closing edge last.
  const double px = r.x0, py = r.y0;
  int32_t winding = 0;
  RasterPoint ctl[4];
  for (int32_t i = first + 1; i <= end;) {
    int32_t count = 2;
    ctl[0] = pts[i - 1];
    if (i == end) {
      ctl[1] = p0;
    } else if ((flags[i] & kPathCurve) && i + 2 < end) {
      ctl[1] = pts[i];
      ctl[2] = pts[i + 1];
      ctl[3] = pts[i + 2];
      count = 4;
    } else {
      ctl[1] = pts[i];
    }
    if (!PieceMissesReach(r, ctl, count)) return std::nullopt;
    const RasterPoint a = ctl[0], b = ctl[count - 1];
    const double side = Cross(b.x - a.x, b.y - a.y, px - a.x, py - a.y);
    if (a.y <= py && b.y > py && side > 0) ++winding;
    if (b.y <= py && a.y > py && side < 0) --winding;
    i += count - 1;
  }
  return winding;
}

}  // namespace

int32_t RasterEdgeList::PlanCuts(const RasterPath& path, const RasterPoint* pts, const RasterEdgeBox& box,
                                  RasterEdgeRule rule, uint8_t* drop) {
  const Reach reach(box);
  const int32_t n = path.GetCount();
  const uint8_t* flags = path.GetFlags();
  // A subpath as the edge walk below meets it: from a first point up to the next first point it visits.
  struct Subpath {
    int32_t end;
    double x0, y0, x1, y1;
    bool loop;  // closed by its only last point, without NaN
  };
  const auto measure = [&](int32_t first) {
    Subpath s{first, pts[first].x, pts[first].y, pts[first].x, pts[first].y, false};
    bool nan = false, endsClosed = false;
    int32_t closes = 0, i = first;
    for (; i < n && (i == first || !(flags[i] & kPathFirst));) {
      const int32_t last = i > first && (flags[i] & kPathCurve) && i + 2 < n ? i + 2 : i;
      for (; i <= last; ++i) {
        nan = nan || std::isnan(pts[i].x) || std::isnan(pts[i].y);
        s.x0 = std::min(s.x0, pts[i].x);
        s.y0 = std::min(s.y0, pts[i].y);
        s.x1 = std::max(s.x1, pts[i].x);
        s.y1 = std::max(s.y1, pts[i].y);
      }
      if (last > first) {
        endsClosed = (flags[last] & kPathLast) != 0;
        closes += endsClosed;
      }
    }
    s.end = i;
    s.loop = !nan && closes == 1 && endsClosed;
    return s;
  };
  const auto step = [&](int32_t i) { return (flags[i] & kPathCurve) && i + 2 < n ? i + 3 : i + 1; };

  // Loops on the same two points as one before them touch the same pixels, each crossing of one paired
  // with the same crossing of the other in each direction, and wind 0: only the first is kept. A dashed
  // stroke clamped at the coordinate limits collapses into thousands of them across the box.
  struct Segment {
    double ax, ay, bx, by;
    int32_t first;
    bool operator<(const Segment& o) const {
      if (ax != o.ax) return ax < o.ax;
      if (ay != o.ay) return ay < o.ay;
      if (bx != o.bx) return bx < o.bx;
      if (by != o.by) return by < o.by;
      return first < o.first;
    }
    bool SameAs(const Segment& o) const { return ax == o.ax && ay == o.ay && bx == o.bx && by == o.by; }
  };
  std::vector<Segment> segments;

  int32_t dropped = 0;
  bool coverable = rule == RasterEdgeRule::kNonzero, candidate = false;
  for (int32_t i = 0; i < n;) {
    if (!(flags[i] & kPathFirst)) {
      coverable = false;  // lines before any first point: leave everything as it is
      i = step(i);
      continue;
    }
    const Subpath s = measure(i);
    drop[i] = 0;
    if (s.end == i + 1) {
      // a lone point makes no edge
    } else if (!s.loop) {
      // A NaN point or an open chain: kept, and nothing else is dropped for a cover, since its winding
      // inside is unknown.
      coverable = false;
    } else if (reach.Beyond(s.x0, s.y0, s.x1, s.y1)) {
      // A closed loop wholly beyond the reach winds 0 round every pixel of the box, and each row line
      // of the box crosses it as often upwards as downwards.
      drop[i] = 1;
      ++dropped;
    } else {
      candidate = candidate || (s.x0 <= reach.x0 && s.y0 <= reach.y0 && s.x1 >= reach.x1 && s.y1 >= reach.y1);
      if (const auto two = TwoPointLoop(pts, i, s.end)) {
        segments.push_back({(*two)[0].x, (*two)[0].y, (*two)[1].x, (*two)[1].y, i});
      }
    }
    i = s.end;
  }
  std::sort(segments.begin(), segments.end());
  for (size_t k = 1; k < segments.size(); ++k) {
    if (segments[k].SameAs(segments[k - 1])) {
      drop[segments[k].first] = 1;
      ++dropped;
    }
  }
  if (!coverable || !candidate) return dropped;

  // Nonzero, every loop reaching the box convex and turning the same way: their windings add up, so one
  // that covers the box makes every pixel of it inside, whatever the others do. A loop that winds alike
  // round every pixel of the box, the same way or not at all, cannot undo that either (a stroke outline
  // clamped at the coordinate limits collapses into such loops).
  int32_t cover = -1, sign = 0, steadySign = 0;
  for (int32_t i = 0; i < n;) {
    const Subpath s = measure(i);
    if (s.end > i + 1 && !drop[i]) {
      const int32_t turn = ConvexTurn(pts + i, s.end - i);
      if (turn == 0 || (sign != 0 && turn != sign)) {
        const std::optional<int32_t> w = SteadyWinding(pts, flags, i, s.end, reach);
        if (!w) return dropped;
        const int32_t ws = *w > 0 ? 1 : (*w < 0 ? -1 : 0);
        if (ws != 0 && steadySign != 0 && ws != steadySign) return dropped;
        if (ws != 0) steadySign = ws;
        i = s.end;
        continue;
      }
      sign = turn;
      if (cover < 0 && s.x0 <= reach.x0 && s.y0 <= reach.y0 && s.x1 >= reach.x1 && s.y1 >= reach.y1 &&
          CoversReach(pts, flags, i, s.end, sign, reach)) {
        cover = i;
      }
    }
    i = s.end;
  }
  if (cover < 0 || (steadySign != 0 && steadySign != sign)) return dropped;
  dropped = 0;
  for (int32_t i = 0; i < n; i = measure(i).end) {
    drop[i] = i != cover;
    dropped += drop[i];
  }
  return dropped;
}

RasterEdgeList::RasterEdgeList(const RasterPath& path, const double m[6], double flatness, bool closeSubpaths,
                               const RasterEdgeBox* visible, RasterEdgeRule rule) {
  RASTER_VALIDATE(path);
  const int32_t n = path.GetCount();
  if (n == 0) return;
  edges_ = RasterRecycledBlock<RasterEdge>::Take(&capacity_);
  try {
    const RasterPoint* src = path.GetPoints();
    const auto device = [m, src](int32_t i) {
      return RasterPoint{RasterClampCoord(m[0] * src[i].x + m[2] * src[i].y + m[4]),
                         RasterClampCoord(m[1] * src[i].x + m[3] * src[i].y + m[5])};
    };
    // The device points are worked out once into a scratch array (from a block kept between lists: a page
    // builds one list per fill and stroke). A path of more points keeps them only where they are read out
    // of order, to snap hints and to plan cuts; otherwise the walk works each one out as it comes to it,
    // and a path of millions of points needs no second copy of them.
    constexpr int32_t kKeptPoints = 1 << 16;
    std::optional<RasterRecycledScratch<RasterPoint>> points;
    RasterPoint* pts = nullptr;
    const auto keepPoints = [&] {
      points.emplace(n);
      pts = points->get();
      for (int32_t i = 0; i < n; ++i) pts[i] = device(i);
    };
    if (path.GetHintCount() > 0 || n <= kKeptPoints) keepPoints();
    if (path.GetHintCount() > 0) {
      RasterRecycledScratch<HintSnap> snaps(path.GetHintCount());
      int32_t snapCount = 0;
      if (BuildSnaps(path, pts, snaps.get(), &snapCount)) ApplySnaps(snaps.get(), snapCount, pts);
    }
    // Geometry beyond the reach of the visible box is cut only for paths that have some: a path wholly
    // inside is walked as it always was.
    bool cut = false;
    if (visible) {
      const PointBounds b = pts ? PointBounds(pts, n) : PointBounds::Of(device, n);
      cut = !Reach(*visible).Holds(b.x0, b.y0, b.x1, b.y1);
    }
    if (cut && closeSubpaths && !pts) keepPoints();
    const auto at = [pts, &device](int32_t i) { return pts ? pts[i] : device(i); };
    const Reach reach(visible ? *visible : RasterEdgeBox{});
    // Whole subpaths that cannot change a pixel of the box are left out (marked at their first point).
    std::optional<RasterScratch<uint8_t>> marks;
    const uint8_t* drop = nullptr;
    if (cut && closeSubpaths) {
      marks.emplace(n);
      cut_ = PlanCuts(path, pts, *visible, rule, marks->get()) > 0;
      if (cut_) drop = marks->get();
    }
    // A curve piece whose control points all lie beyond one side of the reach is entered as its chord:
    // the two cross every row of the box at the same winding (a ray from a pixel of the box meets the
    // loop they make an even number of times), so a huge curve off the page is not cut into a thousand
    // edges, and one that crosses the page is cut finely only near it.
    const auto beyond = [&reach](RasterPoint a, RasterPoint b, RasterPoint c, RasterPoint d) {
      return BeyondReach(reach, a, b, c, d);
    };

    // Edges beyond the reach: above or below it they cross no row of the box and are left out; beside it
    // an edge only adds its winding to the rows whose line it crosses, so those beside it on one side are
    // gathered as winding steps and entered as the few vertical edges at the reach that wind the same.
    std::vector<WindingStep> left, right;
    const auto put = [&](double x0, double y0, double x1, double y1) {
      if (cut && !std::isnan(x0) && !std::isnan(y0) && !std::isnan(x1) && !std::isnan(y1)) {
        const double top = std::min(y0, y1), bottom = std::max(y0, y1);
        if (bottom < reach.y0 || top > reach.y1) {
          cut_ = true;
          return;
        }
        // Its part within the rows of the reach (every row scanned lies there): beside the box when its
        // columns there, give or take rounding, are.
        const double a = std::max(top, reach.y0), b = std::min(bottom, reach.y1);
        double xa = x0, xb = x1;
        if (y0 != y1 && x0 != x1) {
          const double dxdy = (x1 - x0) / (y1 - y0);
          xa = x0 + (a - y0) * dxdy;
          xb = x0 + (b - y0) * dxdy;
        }
        const bool l = std::max(xa, xb) < reach.x0 - 1, r = std::min(xa, xb) > reach.x1 + 1;
        if (l || r) {
          cut_ = true;
          if (y0 == y1) return;  // no winding, and its columns are beside the box
          std::vector<WindingStep>* side = l ? &left : &right;
          // The scanner's winding of an edge: +1 going up (flipped), -1 going down, on the row lines
          // from its upper y up to its lower one.
          const int32_t w = y0 > y1 ? 1 : -1;
          side->push_back({a, w});
          side->push_back({b, -w});
          return;
        }
      }
      AddEdge(x0, y0, x1, y1);
    };

    const uint8_t* flags = path.GetFlags();
    const double f2 = flatness * flatness;
    RasterPoint cur{0, 0}, start{0, 0};
    int32_t i = 0;
    while (i < n) {
      if (flags[i] & kPathFirst) {
        if (drop && drop[i]) {
          // A dropped subpath: up to the next first point the walk would visit.
          for (++i; i < n && !(flags[i] & kPathFirst);) i += (flags[i] & kPathCurve) && i + 2 < n ? 3 : 1;
          continue;
        }
        cur = start = at(i);
        ++i;
        continue;
      }
      int32_t last = i;
      const bool curve = (flags[i] & kPathCurve) && i + 2 < n;
      if (curve) {
        RasterPoint prev = cur;
        const auto add = [&put, &prev](double x, double y) {
          put(prev.x, prev.y, x, y);
          prev = {x, y};
        };
        const RasterPoint c1 = at(i), c2 = at(i + 1), end = at(i + 2);
        if (cut && !reach.Holds(std::min(std::min(cur.x, c1.x), std::min(c2.x, end.x)),
                                std::min(std::min(cur.y, c1.y), std::min(c2.y, end.y)),
                                std::max(std::max(cur.x, c1.x), std::max(c2.x, end.x)),
                                std::max(std::max(cur.y, c1.y), std::max(c2.y, end.y)))) {
          RasterSubdivideCurve(cur, c1, c2, end, nullptr, f2, add, beyond);
        } else {
          RasterSubdivideCurve(cur, c1, c2, end, nullptr, f2, add);
        }
        cur = end;
        last = i + 2;
        i += 3;
      } else {
        const RasterPoint p = at(i);
        put(cur.x, cur.y, p.x, p.y);
        cur = p;
        ++i;
      }
      if (closeSubpaths && (flags[last] & kPathLast) && (cur.x != start.x || cur.y != start.y))
        put(cur.x, cur.y, start.x, start.y);
    }
    if (!left.empty() || !right.empty()) {
      // Under nonzero, how many of the edges kept so far cross each row line.
      std::vector<WindingStep> kept;
      if (rule == RasterEdgeRule::kNonzero) {
        kept.reserve(2 * static_cast<size_t>(count_));
        for (int32_t e = 0; e < count_; ++e) {
          if (edges_[e].y0 == edges_[e].y1) continue;
          kept.push_back({edges_[e].UpperY(), 1});
          kept.push_back({edges_[e].LowerY(), -1});
        }
        std::sort(kept.begin(), kept.end(), [](const WindingStep& a, const WindingStep& b) { return a.y < b.y; });
      }
      AddStrands(&left, kept, rule, reach.x0);
      AddStrands(&right, kept, rule, reach.x1);
    }
  } catch (...) {
    CheckedFree(edges_);
    throw;
  }
  RASTER_VALIDATE(*this);
}

void RasterEdgeList::AddStrands(std::vector<WindingStep>* steps, const std::vector<WindingStep>& kept,
                                RasterEdgeRule rule, double x) {
  if (steps->empty()) return;
  std::sort(steps->begin(), steps->end(), [](const WindingStep& a, const WindingStep& b) { return a.y < b.y; });
  // Row line y counts an edge when its upper y <= y < its lower y: after the steps at each y, the sums hold
  // up to the next y, and level edges of its sign (strands) run through there. A strand starts where the
  // level grows and ends where it shrinks, so there are at most as many as steps.
  std::vector<double> open;  // start of each open strand, all of one sign
  int32_t sum = 0, count = 0, level = 0;
  const auto strand = [this, x](double from, double to, int32_t w) {
    if (w > 0) {
      AddEdge(x, to, x, from);  // going up: the scanner's +1
    } else {
      AddEdge(x, from, x, to);
    }
  };
  size_t k = 0;
  for (size_t i = 0; i < steps->size();) {
    // The next y where either sum changes.
    const double y = k < kept.size() ? std::min((*steps)[i].y, kept[k].y) : (*steps)[i].y;
    for (; i < steps->size() && (*steps)[i].y == y; ++i) sum += (*steps)[i].winding;
    for (; k < kept.size() && kept[k].y == y; ++k) count += kept[k].winding;
    // Even-odd needs only the parity; nonzero, beyond the count of kept edges on the row line plus one,
    // no crossing inside can bring the sum to 0, however many more there are.
    int32_t target = sum;
    if (rule == RasterEdgeRule::kEvenOdd) {
      target = sum & 1;
    } else if (rule == RasterEdgeRule::kNonzero) {
      target = std::clamp(sum, -(count + 1), count + 1);
    }
    const int32_t sign = level > 0 ? 1 : -1;
    if (level != 0 && (target == 0 || (target > 0) != (level > 0))) {
      for (double from : open) strand(from, y, sign);
      open.clear();
      level = 0;
    }
    for (; std::abs(level) > std::abs(target); level -= sign) {
      strand(open.back(), y, sign);
      open.pop_back();
    }
    for (; std::abs(level) < std::abs(target); level += target > 0 ? 1 : -1) open.push_back(y);
  }
  steps->clear();
}

RasterEdgeList::~RasterEdgeList() { RasterRecycledBlock<RasterEdge>::Give(edges_, capacity_); }

std::unique_ptr<RasterEdgeList> RasterEdgeList::Copy() const {
  auto copy = std::make_unique<RasterEdgeList>();
  if (count_ > 0) {
    copy->edges_ = CheckedAllocArrayOf<RasterEdge>(count_);
    std::memcpy(copy->edges_, edges_, sizeof(RasterEdge) * static_cast<size_t>(count_));
    copy->count_ = copy->capacity_ = count_;
  }
  copy->sorted_ = sorted_;
  copy->cut_ = cut_;
  return copy;
}

void RasterEdgeList::AddEdge(double x0, double y0, double x1, double y1) {
  // A NaN end point has no place on the page.
  if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) return;
  if (count_ == capacity_) {
    const int32_t capacity = RasterGrowCapacity(capacity_, static_cast<int64_t>(count_) + 1, 32);
    edges_ = CheckedReallocArrayOf<RasterEdge>(edges_, capacity);
    capacity_ = capacity;
  }
  sorted_ = false;
  edges_[count_++] = {x0, y0, x1, y1};
}

void RasterEdgeList::ScaleForAntiAlias() {
  for (int32_t i = 0; i < count_; ++i) {
    edges_[i].x0 *= 4;
    edges_[i].y0 *= 4;
    edges_[i].x1 *= 4;
    edges_[i].y1 *= 4;
  }
}

namespace {

struct UpperLess {
  bool operator()(const RasterEdge& a, const RasterEdge& b) const {
    const double ay = a.UpperY(), by = b.UpperY();
    if (ay != by) return ay < by;
    return a.UpperX() < b.UpperX();
  }
};

}  // namespace

void RasterEdgeList::Sort() {
  if (count_ > 1 && !sorted_) {
    // The sort moves small keys instead of whole edges, then puts the edges where their keys went.
    struct Key {
      double y, x;
      int32_t index;
    };
    RasterScratch<Key> keys(count_);
    for (int32_t i = 0; i < count_; ++i) keys[i] = {edges_[i].UpperY(), edges_[i].UpperX(), i};
    std::sort(keys.get(), keys.get() + count_, [](const Key& a, const Key& b) {
      if (a.y != b.y) return a.y < b.y;
      return a.x < b.x;
    });
    // Slot i takes edge keys[i].index: follow each cycle of that permutation once, marking slots done.
    for (int32_t i = 0; i < count_; ++i) {
      if (keys[i].index < 0 || keys[i].index == i) continue;
      const RasterEdge held = edges_[i];
      int32_t slot = i;
      while (keys[slot].index != i) {
        const int32_t from = keys[slot].index;
        edges_[slot] = edges_[from];
        keys[slot].index = -1;
        slot = from;
      }
      edges_[slot] = held;
      keys[slot].index = -1;
    }
  }
  sorted_ = true;
}

bool RasterEdgeList::IsSorted() const { return sorted_ || std::is_sorted(edges_, edges_ + count_, UpperLess()); }

bool RasterEdgeList::Validate() const {
  if (count_ < 0 || count_ > capacity_) return false;
  for (int32_t i = 0; i < count_; ++i) {
    const RasterEdge& e = edges_[i];
    if (!std::isfinite(e.x0) || !std::isfinite(e.y0) || !std::isfinite(e.x1) || !std::isfinite(e.y1)) return false;
  }
  return true;
}
