// Stroking a long path a band of rows at a time: the outline figures that can reach a band are built for it
// alone, turned into edges and scanned there, so that a stroke holds a band's figures, not its whole outline.
// The figures are the outline's own, and a row's crossings come only from the edges that reach it, so every
// row gets the crossings, and the pixels, of the whole outline filled at once.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/raster/RasterEdgeList.h"
#include "engine/raster/RasterEdgeScanner.h"
#include "engine/raster/RasterPipe.h"
#include "engine/raster/RasterRenderer.h"

namespace {

// The figures of one segment (or lone point), named by where the segment and its subpath start, and the
// drawable pixel rows they may reach.
struct StrokeGroup {
  int32_t i0, start0;
  int32_t row0, row1;
  bool far;  // reaching far beyond the drawable box (a stroke at a huge scale)
};

// How far beyond the drawable box, in pixels, a figure must reach for its band to be cut at the box.
constexpr double kFarBeyondTheBox = 256;

// The crossings a band's scanner holds at once: four times a fill's, since a band is sized by its figures and
// one converted in bands again would work its edges out twice over.
constexpr int64_t kBandCrossings = 4 * RasterEdgeScanner::kMaxCrossings;

// The device x and y of p, and the sums of their terms' magnitudes (what the rounding on the way scales with).
struct DevicePoint {
  double x, y, xMagnitude, yMagnitude;
  DevicePoint(const double m[6], const RasterPoint& p)
      : x(m[0] * p.x + m[2] * p.y + m[4]),
        y(m[1] * p.x + m[3] * p.y + m[5]),
        xMagnitude(std::fabs(m[0] * p.x) + std::fabs(m[2] * p.y) + std::fabs(m[4])),
        yMagnitude(std::fabs(m[1] * p.x) + std::fabs(m[3] * p.y) + std::fabs(m[5])) {}
};

// True when a and b differ by far more than the rounding of either (both within the coordinate limits).
bool ClearlyApart(double a, double b, double magnitude) {
  return std::fabs(a) < kRasterMaxCoord && std::fabs(b) < kRasterMaxCoord && std::fabs(a - b) > 1e-9 * magnitude;
}

}  // namespace

RasterStrokeFigures::Style RasterRenderer::StrokeStyle(double width) const {
  return {width, state_->lineCap, state_->lineJoin, state_->miterLimit, state_->strokeAdjust};
}

bool RasterRenderer::StrokeHintsCannotSnap(const RasterStrokeFigures& figures, const RasterPath& path) const {
  // Every segment's quadrilateral gets a hint whose first control edge is its left side, and the hints of an
  // outline snap all of its points or, as soon as one control edge is neither vertical nor horizontal, none.
  // A left side from (px + wdy, py - wdx) to (qx + wdy, qy - wdx) (not so for a projecting end cap) whose
  // device ends differ in both x and y far beyond rounding settles it.
  const double* m = state_->transform;
  const RasterPoint* pts = path.GetPoints();
  const double hw = figures.GetStyle().width / 2;
  const bool projecting = figures.GetStyle().cap == kCapProjecting;
  bool oblique = false;
  figures.ForEach([&](const RasterStrokeFigures::Segment& s) {
    if (s.dot || (s.last && !s.closed && projecting)) return true;
    const RasterPoint p = pts[s.i0], q = pts[s.j0];
    const double ddx = q.x - pts[s.i1].x, ddy = q.y - pts[s.i1].y, d = std::hypot(ddx, ddy);
    const double wdx = hw * ddx / d, wdy = hw * ddy / d;
    const DevicePoint a(m, {p.x + wdy, p.y - wdx}), b(m, {q.x + wdy, q.y - wdx});
    oblique =
        ClearlyApart(a.x, b.x, a.xMagnitude + b.xMagnitude) && ClearlyApart(a.y, b.y, a.yMagnitude + b.yMagnitude);
    return !oblique;
  });
  return oblique;
}

bool RasterRenderer::StrokeInBands(const RasterPath& path, double width) {
  const int32_t n = path.GetCount();
  if (n < kBandedStrokePoints || !(path.GetFlags()[0] & kPathFirst)) return false;
  const RasterStrokeFigures figures(path, StrokeStyle(width));
  if (state_->strokeAdjust && !StrokeHintsCannotSnap(figures, path)) return false;
  const double* m = state_->transform;
  // How far in device space a figure reaches beyond its segment's points: its reach in user space through
  // the transform's largest stretch, bounded by its entries' root sum of squares.
  const double stretch = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2] + m[3] * m[3]);
  const double grow = std::fabs(width) * figures.ReachFactor() * stretch;
  if (!std::isfinite(grow)) return false;

  lastClipResult = kClipAllOutside;
  const DrawBox box = DrawableBox();
  if (box.x0 > box.x1 || box.y0 > box.y1) return true;

  // The figures that may reach the drawable rows, with those rows: from the device points of the segment,
  // widened by the figures' reach and the rounding on the way. A point without a place (NaN) may put edges
  // anywhere. A figure wholly beside the drawable box is left out too: it is closed, so it winds 0 round every
  // pixel of the box, and its spans end before the box's columns begin.
  const RasterPoint* pts = path.GetPoints();
  const bool roundCap = figures.GetStyle().cap == kCapRound;
  const double lo = box.y0, hi = box.y1;
  RasterScratch<StrokeGroup> groups(n);
  int32_t count = 0;
  bool beyond = false;  // some figure may reach pixels that are not drawn
  figures.ForEach([&](const RasterStrokeFigures::Segment& s) {
    if (s.dot && !roundCap) return true;
    const DevicePoint p(m, pts[s.i0]);
    double xa = p.x, xb = p.x, ya = p.y, yb = p.y, xSlack = p.xMagnitude, ySlack = p.yMagnitude;
    if (!s.dot) {
      const DevicePoint q(m, pts[s.j0]);
      xa = std::min(xa, q.x);
      xb = std::max(xb, q.x);
      ya = std::min(ya, q.y);
      yb = std::max(yb, q.y);
      xSlack = std::max(xSlack, q.xMagnitude);
      ySlack = std::max(ySlack, q.yMagnitude);
    }
    double top = ya - (grow + 1e-9 * ySlack), bottom = yb + (grow + 1e-9 * ySlack);
    if (!(top <= bottom)) {
      top = lo;
      bottom = hi;
    }
    const double left = xa - (grow + 1e-9 * xSlack), right = xb + (grow + 1e-9 * xSlack);
    const bool besideBox = right < box.x0 - 1 || left > box.x1 + 2;  // NaN: not beside
    if (top < lo || bottom >= hi + 1 || !(left >= box.x0 && right < box.x1 + 1)) beyond = true;
    if (bottom < lo || top >= hi + 1 || besideBox) return true;
    const bool far = !(top >= lo - kFarBeyondTheBox && bottom <= hi + kFarBeyondTheBox &&
                       left >= box.x0 - kFarBeyondTheBox && right <= box.x1 + kFarBeyondTheBox);
    groups[count++] = {s.i0, s.start0, static_cast<int32_t>(std::floor(std::max(top, lo))),
                       static_cast<int32_t>(std::floor(std::min(bottom, hi))), far};
    return true;
  });
  if (count == 0) return true;

  // The figures in order of their first rows, and how many are alive in each row (rows counted from the
  // box's first).
  const int32_t rows = box.y1 - box.y0 + 1;
  RasterScratch<int32_t> starts(rows + 1), alive(rows + 1), order(count);
  std::memset(starts.get(), 0, sizeof(int32_t) * (static_cast<size_t>(rows) + 1));
  std::memset(alive.get(), 0, sizeof(int32_t) * (static_cast<size_t>(rows) + 1));
  for (int32_t g = 0; g < count; ++g) {
    ++starts[groups[g].row0 - box.y0 + 1];
    ++alive[groups[g].row0 - box.y0];
    --alive[groups[g].row1 - box.y0 + 1];
  }
  for (int32_t r = 0; r < rows; ++r) {
    starts[r + 1] += starts[r];
    alive[r + 1] += alive[r];
  }
  // starts[r] is now where row r's figures go in order; alive[r] the figures alive in row r.
  {
    RasterScratch<int32_t> at(rows);
    std::memcpy(at.get(), starts.get(), sizeof(int32_t) * static_cast<size_t>(rows));
    for (int32_t g = 0; g < count; ++g) order[at[groups[g].row0 - box.y0]++] = g;
  }

  // Bands of rows: each takes the figures alive in its first row and those that start below it, up to a
  // budget; where bands so low would build the figures more than twice over in all (tall figures), the budget
  // doubles.
  std::vector<int32_t> bandEnds;
  for (int64_t budget = std::max(strokeBandFigures, 1);; budget *= 2) {
    bandEnds.clear();
    int64_t work = 0;
    for (int32_t a = 0; a < rows;) {
      int64_t held = alive[a];
      int32_t b = a;
      while (b + 1 < rows && held + (starts[b + 2] - starts[b + 1]) <= budget) {
        ++b;
        held += starts[b + 1] - starts[b];
      }
      bandEnds.push_back(b);
      work += held;
      a = b + 1;
    }
    if (work <= 2 * static_cast<int64_t>(count) || budget >= count) break;
  }

  RasterClip* clip = state_->GetClip();
  const bool aa = vectorAntialias_ && !inShading;
  RasterPipe pipe;
  PipeInit(&pipe, box.x0, box.y0, state_->GetStrokePattern(), nullptr, RasterAlphaByte(state_->strokeAlpha), aa, false);
  RasterPath figuresOfBand;
  std::vector<int32_t> active;
  int32_t next = 0, inside = 0, outside = 0, partial = 0;
  int32_t a = 0;
  for (const int32_t b : bandEnds) {
    const int32_t y0 = box.y0 + a, y1 = box.y0 + b;
    a = b + 1;
    active.erase(std::remove_if(active.begin(), active.end(), [&](int32_t g) { return groups[g].row1 < y0; }),
                 active.end());
    for (; next < count && groups[order[next]].row0 <= y1; ++next) active.push_back(order[next]);
    if (active.empty()) continue;
    figuresOfBand.Clear();
    bool far = false;
    for (const int32_t g : active) {
      figures.Add(&figuresOfBand, figures.At(groups[g].i0, groups[g].start0));
      far = far || groups[g].far;
    }
    if (figuresOfBand.GetCount() == 0) continue;
    // A band with figures far beyond the box (a stroke at a huge scale) is cut at the clip's columns and its
    // own rows as a fill is cut at its clip: what lies beyond them costs next to nothing, and the band's pixels
    // stay those of its figures. Others are left whole, which costs less than looking for what to cut.
    const RasterEdgeBox visible{clip->GetXMinI(), y0, clip->GetXMaxI(), y1};
    RasterEdgeList list(figuresOfBand, m, state_->flatness, true, far ? &visible : nullptr, RasterEdgeRule::kNonzero);
    if (aa) list.ScaleForAntiAlias();
    RasterEdgeScanner scanner(&list, false, aa ? 4 * y0 : y0, aa ? 4 * y1 + 3 : y1, kBandCrossings);
    int32_t xMin, yMin, xMax, yMax;
    if (aa) {
      scanner.GetAntiAliasBounds(&xMin, &yMin, &xMax, &yMax);
    } else {
      scanner.GetBounds(&xMin, &yMin, &xMax, &yMax);
    }
    if (xMin > xMax || yMin > yMax) continue;
    const RasterClipResult result = clip->TestRect(xMin, yMin, xMax, yMax);
    if (result == kClipAllOutside) {
      ++outside;
      continue;
    }
    ++(result == kClipAllInside ? inside : partial);
    FillScannedRows(&scanner, aa, result, &pipe, box, std::max(yMin, y0), std::min(yMax, y1));
  }
  if (partial > 0 || (inside > 0 && (outside > 0 || beyond))) {
    lastClipResult = kClipPartial;
  } else if (inside > 0) {
    lastClipResult = kClipAllInside;
  }
  return true;
}
