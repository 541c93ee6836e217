// The path the rasteriser fills, strokes and clips with: subpaths of lines and cubic Bezier curves in user
// space with per-point flags and stroke-adjust hints, plus the two path-to-path steps done before
// stroking (flattening curves to lines and dashing).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/raster/RasterTypes.h"

// Bits of a point's flag byte.
enum RasterPathFlag : uint8_t {
  kPathFirst = 0x01,   // first point of a subpath
  kPathLast = 0x02,    // last point of a subpath
  kPathClosed = 0x04,  // on the first and last point of a closed subpath
  kPathCurve = 0x08,   // Bezier control point; two of them are followed by the curve's end point
};

struct RasterPoint {
  double x;
  double y;
};

// Snap the points first..last (inclusive) to pixel boundaries when the edges starting at points control0
// and control1 turn out both vertical or both horizontal in device space.
struct RasterPathHint {
  int32_t control0;
  int32_t control1;
  int32_t firstPoint;
  int32_t lastPoint;
};

class RasterPath {
 public:
  RasterPath() = default;
  ~RasterPath();
  RasterPath(const RasterPath&) = delete;
  RasterPath& operator=(const RasterPath&) = delete;

  // kRasterOnePointSubpath when the open subpath is a single point (nothing is added).
  RasterError MoveTo(double x, double y);
  // kRasterNoCurrentPoint without an open subpath.
  RasterError LineTo(double x, double y);
  RasterError CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  // Closes the open subpath; adds a closing line when forced, for a lone point, or when the last point
  // differs from the first.
  RasterError Close(bool force);

  // Empties the path (points and hints), keeping its arrays for the points that come next.
  void Clear() {
    count_ = 0;
    curSubpath_ = 0;
    hintCount_ = 0;
  }

  // Makes room for `points` more points and `hints` more hints at once, for a builder that knows roughly
  // how large its path will be.
  void Reserve(int32_t points, int32_t hints);

  // Hints must name existing points: control edges c and c + 1 below the point count and
  // 0 <= first <= last < count. Others are ignored, so every stored hint is usable.
  void AddHint(int32_t control0, int32_t control1, int32_t firstPoint, int32_t lastPoint);
  void Offset(double dx, double dy);
  // Maps every point (x, y) to (a x + c y, b x + d y).
  void TransformLinear(double a, double b, double c, double d);
  // Appends other's points and flags (not its hints).
  void Append(const RasterPath& other);
  bool GetCurrentPoint(double* x, double* y) const;

  int32_t GetCount() const { return count_; }
  const RasterPoint* GetPoints() const { return points_; }
  const uint8_t* GetFlags() const { return flags_; }
  int32_t GetHintCount() const { return hintCount_; }
  const RasterPathHint* GetHints() const { return hints_; }
  // Index of the first point of the open subpath; the point count when none is open.
  int32_t GetCurrentSubpathStart() const { return curSubpath_; }

  // Curves replaced by lines, subdivided until both control points lie within `flatness` of the chord's
  // midpoint in device space (transform m). The result stays in user space and carries no hints.
  static std::unique_ptr<RasterPath> FlattenToLines(const RasterPath& path, const double m[6], double flatness);
  // The dashed form of a path of lines; every subpath restarts the pattern at the phase. An empty dash
  // array or one whose entries sum to 0 gives an empty path. A pattern with a negative or non-finite
  // entry, or one that would cut the path into more than kMaxDashPieces pieces, is not applied: the
  // result is a copy of the path (stroked solid).
  static std::unique_ptr<RasterPath> Dash(const RasterPath& path, const double* dash, int32_t dashCount,
                                          double phase);
  static constexpr int64_t kMaxDashPieces = int64_t{1} << 20;

  // The subpaths of path for which keep(first, last) (their first and last point indexes) holds, points and
  // flags as they are, without hints; null when every subpath is kept, so that the caller goes on with path.
  template <typename Keep>
  static std::unique_ptr<RasterPath> KeepSubpaths(const RasterPath& path, Keep keep);

  // Structural invariants: flags form whole subpaths, curves are complete, the open-subpath index and the
  // hints point at existing points.
  bool Validate() const;

 private:
  void Grow(int32_t n);
  void AppendRange(const RasterPath& other, int32_t first, int32_t last);
  void AppendPoint(double x, double y, uint8_t flags);
  // Leaves a one-point open subpath as it is, so that the next MoveTo starts a new subpath.
  void EndSubpath() { curSubpath_ = count_; }
  bool HasOpenSubpath() const { return curSubpath_ < count_; }

  RasterPoint* points_ = nullptr;
  uint8_t* flags_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  int32_t curSubpath_ = 0;
  RasterPathHint* hints_ = nullptr;
  int32_t hintCount_ = 0;
  int32_t hintCapacity_ = 0;
};

template <typename Keep>
std::unique_ptr<RasterPath> RasterPath::KeepSubpaths(const RasterPath& path, Keep keep) {
  std::unique_ptr<RasterPath> kept;
  int32_t keptUpTo = 0;  // subpaths before this index are already decided into kept
  for (int32_t s = 0; s < path.count_;) {
    int32_t e = s;
    while (e < path.count_ - 1 && !(path.flags_[e] & kPathLast)) ++e;
    if (!keep(s, e)) {
      if (!kept) kept = std::make_unique<RasterPath>();
      if (s > keptUpTo) kept->AppendRange(path, keptUpTo, s - 1);
      keptUpTo = e + 1;
    }
    s = e + 1;
  }
  if (kept && keptUpTo < path.count_) kept->AppendRange(path, keptUpTo, path.count_ - 1);
  return kept;
}
