/*
 * Builds paths as parallel arrays of points and flag bytes, grown together, plus a separate hint
 * array. MoveTo, LineTo, CurveTo and Close keep curSubpath_ at the open subpath's first point, or
 * at the count when none is open, and move kPathLast onto each newly appended point.
 * FlattenToLines and Dash each build a fresh path from a read-only source. Validate checks the
 * flag structure that all of these produce and rely on.
 */
#include "engine/raster/RasterPath.h"

#include <cmath>

#include "engine/raster/RasterCurve.h"

RasterPath::~RasterPath() {
  CheckedFree(points_);
  CheckedFree(flags_);
  CheckedFree(hints_);
}

// The sum is taken in 64 bits so that count_ + n cannot overflow; points_ and flags_ are
// reallocated to one shared capacity, so any index valid in one is valid in the other.
void RasterPath::Grow(int32_t n) {
  const int64_t needed = static_cast<int64_t>(count_) + n;
  if (needed <= capacity_) return;
  const int32_t capacity = RasterGrowCapacity(capacity_, needed, 32);
  points_ = CheckedReallocArrayOf<RasterPoint>(points_, capacity);
  flags_ = CheckedReallocArrayOf<uint8_t>(flags_, capacity);
  capacity_ = capacity;
}

void RasterPath::Reserve(int32_t points, int32_t hints) {
  Grow(points);
  const int64_t needed = static_cast<int64_t>(hintCount_) + hints;
  if (needed <= hintCapacity_) return;
  const int32_t capacity = RasterGrowCapacity(hintCapacity_, needed, 8);
  hints_ = CheckedReallocArrayOf<RasterPathHint>(hints_, capacity);
  hintCapacity_ = capacity;
}

void RasterPath::AppendPoint(double x, double y, uint8_t flags) {
  Grow(1);
  points_[count_] = {x, y};
  flags_[count_] = flags;
  ++count_;
}

// A second moveto right after a lone moveto is refused and adds nothing; the new point carries
// both kPathFirst and kPathLast because it alone is the subpath.
RasterError RasterPath::MoveTo(double x, double y) {
  if (count_ == curSubpath_ + 1) return kRasterOnePointSubpath;
  AppendPoint(x, y, kPathFirst | kPathLast);
  curSubpath_ = count_ - 1;
  return kRasterOk;
}

// The previous end point loses kPathLast and the new point takes it, so each subpath has exactly
// one point carrying it.
RasterError RasterPath::LineTo(double x, double y) {
  if (!HasOpenSubpath()) return kRasterNoCurrentPoint;
  Grow(1);
  flags_[count_ - 1] &= static_cast<uint8_t>(~kPathLast);
  AppendPoint(x, y, kPathLast);
  return kRasterOk;
}

RasterError RasterPath::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (!HasOpenSubpath()) return kRasterNoCurrentPoint;
  // Room for all three points is made at once, so the three appends never reallocate partway
  // through a curve.
  Grow(3);
  flags_[count_ - 1] &= static_cast<uint8_t>(~kPathLast);
  AppendPoint(x1, y1, kPathCurve);
  AppendPoint(x2, y2, kPathCurve);
  AppendPoint(x3, y3, kPathLast);
  return kRasterOk;
}

// For example, a subpath (0,0) (10,0) (0,0) already ends on its start, so no line is added unless
// forced. A lone moveto always gets a line back to itself. Afterwards no subpath is open, so
// LineTo returns kRasterNoCurrentPoint until the next MoveTo.
RasterError RasterPath::Close(bool force) {
  if (!HasOpenSubpath()) return kRasterNoCurrentPoint;
  const int32_t start = curSubpath_;
  const RasterPoint first = points_[start];
  const RasterPoint last = points_[count_ - 1];
  if (force || count_ == start + 1 || last.x != first.x || last.y != first.y) LineTo(first.x, first.y);
  flags_[start] |= kPathClosed;
  flags_[count_ - 1] |= kPathClosed;
  curSubpath_ = count_;
  return kRasterOk;
}

void RasterPath::AddHint(int32_t control0, int32_t control1, int32_t firstPoint, int32_t lastPoint) {
  // A control edge runs from its point to the next one, so both of its points must exist.
  const bool valid = control0 >= 0 && control0 < count_ - 1 && control1 >= 0 && control1 < count_ - 1 &&
                     firstPoint >= 0 && firstPoint <= lastPoint && lastPoint < count_;
  if (!valid) return;
  // Grows with a minimum of 8 only when the array is full, one hint at a time.
  if (hintCount_ == hintCapacity_) {
    const int32_t capacity = RasterGrowCapacity(hintCapacity_, static_cast<int64_t>(hintCount_) + 1, 8);
    hints_ = CheckedReallocArrayOf<RasterPathHint>(hints_, capacity);
    hintCapacity_ = capacity;
  }
  hints_[hintCount_++] = {control0, control1, firstPoint, lastPoint};
}

// Hints are point indexes, so they stay valid when points move.
void RasterPath::Offset(double dx, double dy) {
  for (int32_t i = 0; i < count_; ++i) {
    points_[i].x += dx;
    points_[i].y += dy;
  }
}

// The linear part of a transform without translation; Offset supplies the translation.
void RasterPath::TransformLinear(double a, double b, double c, double d) {
  for (int32_t i = 0; i < count_; ++i) {
    const double x = points_[i].x, y = points_[i].y;
    points_[i].x = a * x + c * y;
    points_[i].y = b * x + d * y;
  }
}

// Flags are copied as they are, so callers pass whole subpaths, as KeepSubpaths does. Hints are
// not copied, and no subpath is left open.
void RasterPath::AppendRange(const RasterPath& other, int32_t first, int32_t last) {
  const int32_t n = last - first + 1;
  Grow(n);
  for (int32_t i = 0; i < n; ++i) {
    points_[count_ + i] = other.points_[first + i];
    flags_[count_ + i] = other.flags_[first + i];
  }
  count_ += n;
  curSubpath_ = count_;
}

// An empty other has curSubpath_ 0, so curSubpath_ becomes count_ and any subpath open here is
// closed off. Otherwise other's open subpath, shifted by count_, stays open here.
void RasterPath::Append(const RasterPath& other) {
  if (other.count_ == 0) {
    curSubpath_ = count_ + other.curSubpath_;
    return;
  }
  Grow(other.count_);
  curSubpath_ = count_ + other.curSubpath_;
  for (int32_t i = 0; i < other.count_; ++i) {
    points_[count_ + i] = other.points_[i];
    flags_[count_ + i] = other.flags_[i];
  }
  count_ += other.count_;
}

bool RasterPath::GetCurrentPoint(double* x, double* y) const {
  if (!HasOpenSubpath()) return false;
  *x = points_[count_ - 1].x;
  *y = points_[count_ - 1].y;
  return true;
}

// Returns a new path and leaves the source untouched; the squared flatness is passed so that the
// subdivision can compare squared distances.
std::unique_ptr<RasterPath> RasterPath::FlattenToLines(const RasterPath& path, const double m[6], double flatness) {
  auto result = std::make_unique<RasterPath>();
  const double f2 = flatness * flatness;
  const RasterPoint* p = path.points_;
  const uint8_t* fl = path.flags_;
  int32_t i = 0;
  while (i < path.count_) {
    if (fl[i] & kPathFirst) {
      // A lone moveto stays a subpath of its own instead of swallowing the next subpath's first point.
      if (result->count_ == result->curSubpath_ + 1) result->EndSubpath();
      result->MoveTo(p[i].x, p[i].y);
      ++i;
      continue;
    }
    int32_t last = i;
    // A curve's start is the point before its two control points, and its end is two points later.
    // A curve cut short at the array's end is drawn as a line instead.
    if ((fl[i] & kPathCurve) && i + 2 < path.count_) {
      RasterSubdivideCurve(p[i - 1], p[i], p[i + 1], p[i + 2], m, f2,
                           [&result](double x, double y) { result->LineTo(x, y); });
      last = i + 2;
      i += 3;
    } else {
      result->LineTo(p[i].x, p[i].y);
      ++i;
    }
    // The closed flag sits on the subpath's last point, so the path closes after its final
    // segment; Close(false) adds a line only when the end points differ.
    if (fl[last] & kPathClosed) result->Close(false);
  }
  RASTER_VALIDATE(*result);
  return result;
}

namespace {

// Goes through Append, so only points and flags are copied, not hints.
std::unique_ptr<RasterPath> CopyOf(const RasterPath& path) {
  auto copy = std::make_unique<RasterPath>();
  copy->Append(path);
  return copy;
}

}  // namespace

std::unique_ptr<RasterPath> RasterPath::Dash(const RasterPath& path, const double* dash, int32_t dashCount,
                                             double phase) {
  auto result = std::make_unique<RasterPath>();
  if (dashCount <= 0 || !dash) return result;
  double total = 0;
  for (int32_t i = 0; i < dashCount; ++i) {
    // The negated comparison also rejects NaN entries.
    if (!(dash[i] >= 0) || !std::isfinite(dash[i])) return CopyOf(path);
    total += dash[i];
  }
  if (!std::isfinite(total)) return CopyOf(path);
  if (total == 0) return result;

  // An odd number of entries alternates on and off from one repetition to the next, so the phase
  // repeats only after two sums.
  const double period = (dashCount & 1) ? 2 * total : total;
  if (!std::isfinite(phase)) phase = 0;
  // For example, with dash {3} the period is 6; a phase of 7 becomes 1. A phase of 4 then steps
  // past the first entry, leaving phase 1 with the pattern off.
  phase = phase - std::floor(phase / period) * period;
  if (!(phase >= 0 && phase < period)) phase = 0;  // rounding at the period's ends
  bool startOn = true;
  int32_t startIndex = 0;
  if (phase > 0) {
    for (int32_t guard = 0; phase >= dash[startIndex]; ++guard) {
      if (guard > 2 * dashCount) {  // only rounding can get here; restart the pattern
        phase = 0;
        startOn = true;
        startIndex = 0;
        break;
      }
      phase -= dash[startIndex];
      startOn = !startOn;
      startIndex = startIndex + 1 == dashCount ? 0 : startIndex + 1;
    }
  }

  // Every switch of the dash state costs one step; a pattern too fine for the path's length is not
  // worth millions of pieces and would exhaust memory, so the path is then stroked solid.
  int64_t budget = kMaxDashPieces;
  const RasterPoint* p = path.points_;
  const uint8_t* fl = path.flags_;
  int32_t s = 0;
  // Each subpath runs from s to the next kPathLast, at e; the bound at count_ - 1 stops a subpath
  // that has no end flag at the array's end.
  while (s < path.count_) {
    int32_t e = s;
    while (e < path.count_ - 1 && !(fl[e] & kPathLast)) ++e;
    bool on = startOn;
    int32_t index = startIndex;
    // The first entry is shortened by the leftover phase, so every subpath starts at the same
    // point in the pattern.
    double remaining = dash[index] - phase;
    bool newPiece = true;
    for (int32_t k = s; k < e; ++k) {
      double x0 = p[k].x, y0 = p[k].y;
      const double x1 = p[k + 1].x, y1 = p[k + 1].y;
      double len = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
      if (std::isinf(len)) len = std::hypot(x1 - x0, y1 - y0);  // squares beyond the double range
      // Zero-length, NaN and still-infinite segments are skipped without advancing the pattern.
      if (!(len > 0) || std::isinf(len)) continue;
      while (len > 0) {
        if (remaining >= len) {
          if (on) {
            if (newPiece) {
              result->MoveTo(x0, y0);
              newPiece = false;
            }
            result->LineTo(x1, y1);
          }
          remaining -= len;
          len = 0;
        } else {
          // The current entry ends inside this segment, at fraction t; the rest of the segment is
          // carried over to the next entry.
          const double t = remaining / len;
          const double sx = x0 + t * (x1 - x0), sy = y0 + t * (y1 - y0);
          if (on) {
            if (newPiece) {
              result->MoveTo(x0, y0);
              newPiece = false;
            }
            result->LineTo(sx, sy);
          }
          x0 = sx;
          y0 = sy;
          len -= remaining;
          remaining = 0;
        }
        // An exhausted entry flips on and off, moves to the next entry cyclically and starts a new
        // piece with its own moveto.
        if (remaining <= 0) {
          if (--budget < 0) return CopyOf(path);
          on = !on;
          index = index + 1 == dashCount ? 0 : index + 1;
          remaining = dash[index];
          newPiece = true;
        }
      }
    }
    s = e + 1;
  }
  RASTER_VALIDATE(*result);
  return result;
}

bool RasterPath::Validate() const {
  // Counts lie within their capacities, and curSubpath_ is at most the count, which means no
  // subpath is open.
  if (count_ < 0 || count_ > capacity_ || curSubpath_ < 0 || curSubpath_ > count_) return false;
  if (hintCount_ < 0 || hintCount_ > hintCapacity_) return false;
  if (curSubpath_ < count_ && !(flags_[curSubpath_] & kPathFirst)) return false;
  int32_t i = 0;
  while (i < count_) {
    const int32_t s = i;
    // Every subpath begins on a kPathFirst point that is not a curve control point.
    if (!(flags_[s] & kPathFirst) || (flags_[s] & kPathCurve)) return false;
    int32_t j = s;
    while (!(flags_[j] & kPathLast)) {
      if (++j >= count_) return false;
      const uint8_t f = flags_[j];
      if (f & kPathFirst) return false;
      if (f & kPathCurve) {
        // Two control points, then the curve's end point.
        if (j + 2 >= count_ || (f & kPathLast) || (flags_[j + 1] & (kPathFirst | kPathLast)) ||
            !(flags_[j + 1] & kPathCurve) || (flags_[j + 2] & (kPathFirst | kPathCurve)))
          return false;
        j += 2;
      }
    }
    // kPathClosed is on both ends of a subpath or on neither.
    if (((flags_[s] & kPathClosed) != 0) != ((flags_[j] & kPathClosed) != 0)) return false;
    for (int32_t k = s + 1; k < j; ++k) {
      if (flags_[k] & (kPathFirst | kPathLast | kPathClosed)) return false;
    }
    i = j + 1;
  }
  // The same bounds that AddHint enforces.
  for (int32_t h = 0; h < hintCount_; ++h) {
    const RasterPathHint& hint = hints_[h];
    if (hint.control0 < 0 || hint.control0 >= count_ - 1 || hint.control1 < 0 || hint.control1 >= count_ - 1 ||
        hint.firstPoint < 0 || hint.firstPoint > hint.lastPoint || hint.lastPoint >= count_)
      return false;
  }
  return true;
}
