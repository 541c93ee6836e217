#include "engine/raster/RasterEdgeList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// True when the four points lie more than a pixel beyond one side of the box.
bool OutsideBox(const RasterEdgeBox& box, RasterPoint a, RasterPoint b, RasterPoint c, RasterPoint d) {
  const double xMin = std::min(std::min(a.x, b.x), std::min(c.x, d.x));
  const double xMax = std::max(std::max(a.x, b.x), std::max(c.x, d.x));
  const double yMin = std::min(std::min(a.y, b.y), std::min(c.y, d.y));
  const double yMax = std::max(std::max(a.y, b.y), std::max(c.y, d.y));
  return xMax < box.x0 - 1.0 || xMin > box.x1 + 2.0 || yMax < box.y0 - 1.0 || yMin > box.y1 + 2.0;
}

}  // namespace

RasterEdgeList::RasterEdgeList(const RasterPath& path, const double m[6], double flatness, bool closeSubpaths,
                               const RasterEdgeBox* visible) {
  RASTER_VALIDATE(path);
  const int32_t n = path.GetCount();
  if (n == 0) return;
  edges_ = RasterRecycledBlock<RasterEdge>::Take(&capacity_);
  try {
    // Scratch arrays from blocks kept between lists: a page builds one list per fill and stroke.
    RasterRecycledScratch<RasterPoint> points(n);
    RasterRecycledScratch<HintSnap> snaps(path.GetHintCount());
    RasterPoint* pts = points.get();
    const RasterPoint* src = path.GetPoints();
    for (int32_t i = 0; i < n; ++i) {
      pts[i].x = RasterClampCoord(m[0] * src[i].x + m[2] * src[i].y + m[4]);
      pts[i].y = RasterClampCoord(m[1] * src[i].x + m[3] * src[i].y + m[5]);
    }
    if (path.GetHintCount() > 0) {
      int32_t snapCount = 0;
      if (BuildSnaps(path, pts, snaps.get(), &snapCount)) ApplySnaps(snaps.get(), snapCount, pts);
    }

    const uint8_t* flags = path.GetFlags();
    const double f2 = flatness * flatness;
    RasterPoint cur{0, 0}, start{0, 0};
    int32_t i = 0;
    while (i < n) {
      if (flags[i] & kPathFirst) {
        cur = start = pts[i];
        ++i;
        continue;
      }
      int32_t last = i;
      const bool curve = (flags[i] & kPathCurve) && i + 2 < n;
      if (curve && visible && OutsideBox(*visible, cur, pts[i], pts[i + 1], pts[i + 2])) {
        AddEdge(cur.x, cur.y, pts[i + 2].x, pts[i + 2].y);
        cur = pts[i + 2];
        last = i + 2;
        i += 3;
      } else if (curve) {
        RasterPoint prev = cur;
        RasterSubdivideCurve(cur, pts[i], pts[i + 1], pts[i + 2], nullptr, f2, [this, &prev](double x, double y) {
          AddEdge(prev.x, prev.y, x, y);
          prev = {x, y};
        });
        cur = pts[i + 2];
        last = i + 2;
        i += 3;
      } else {
        AddEdge(cur.x, cur.y, pts[i].x, pts[i].y);
        cur = pts[i];
        ++i;
      }
      if (closeSubpaths && (flags[last] & kPathLast) && (cur.x != start.x || cur.y != start.y))
        AddEdge(cur.x, cur.y, start.x, start.y);
    }
  } catch (...) {
    CheckedFree(edges_);
    throw;
  }
  RASTER_VALIDATE(*this);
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
  RasterEdge& e = edges_[count_++];
  e.x0 = x0;
  e.y0 = y0;
  e.x1 = x1;
  e.y1 = y1;
  e.flags = 0;
  e.dxdy = e.dydx = 0;
  if (y0 == y1) {
    e.flags |= kEdgeHorizontal;
    if (x0 == x1) e.flags |= kEdgeVertical;
  } else if (x0 != x1) {
    e.dxdy = (x1 - x0) / (y1 - y0);
    e.dydx = 1.0 / e.dxdy;
  } else {
    e.flags |= kEdgeVertical;
  }
  if (y0 > y1) e.flags |= kEdgeFlipped;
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
    const bool horizontal = e.y0 == e.y1;
    if (((e.flags & kEdgeHorizontal) != 0) != horizontal) return false;
    if (((e.flags & kEdgeVertical) != 0) != (e.x0 == e.x1)) return false;
    if (((e.flags & kEdgeFlipped) != 0) != (e.y0 > e.y1)) return false;
    if ((horizontal || e.x0 == e.x1) && (e.dxdy != 0 || e.dydx != 0)) return false;
  }
  return true;
}
