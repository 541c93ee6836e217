// The path under construction in a graphics state, in user-space coordinates: a list of subpaths, each a run
// of points flagged as on-curve or Bézier control points, plus a pending move-to.
#pragma once

#include <cstdint>
#include <memory>

// One subpath: parallel arrays of points and curve flags. It always holds at least its start point.
class PdfSubpath {
 public:
  PdfSubpath(double x0, double y0);
  explicit PdfSubpath(const PdfSubpath* other);
  ~PdfSubpath();
  PdfSubpath(const PdfSubpath&) = delete;
  PdfSubpath& operator=(const PdfSubpath&) = delete;

  void LineTo(double px, double py);
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  // Closes the subpath, adding a line back to the first point when the last point differs from it.
  void Close();

  double* x = nullptr;
  double* y = nullptr;
  int32_t* curve = nullptr;  // 1 for the two control points of a Bézier segment, 0 for on-curve points
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t closed = 0;

 private:
  void Reserve(int32_t extra);
};

class PdfPath {
 public:
  PdfPath();
  ~PdfPath();
  PdfPath(const PdfPath&) = delete;
  PdfPath& operator=(const PdfPath&) = delete;

  // A new, independent deep copy.
  PdfPath* Copy() const;

  // Records a pending move; no subpath is added until a segment follows.
  void MoveTo(double px, double py);
  // LineTo, CurveTo and Close need a current point: callers check HasCurrentPoint first.
  void LineTo(double px, double py);
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void Close();

  bool HasCurrentPoint() const { return count > 0 || movePending; }
  bool IsEmpty() const { return count == 0; }
  // The point a new segment starts from: the pending move, else the last point of the last subpath.
  bool CurrentPoint(double* px, double* py) const;

#ifdef VELLUMOR_VALIDATE
  void Validate() const;
#endif

  int32_t movePending = 0;
  double moveX = 0, moveY = 0;
  PdfSubpath** subpaths = nullptr;  // owned; a checked array, so that exhausted memory throws AllocException
  int32_t count = 0;
  int32_t capacity = 0;

 private:
  // The subpath that a new segment extends, starting a new one after a pending move or a closed subpath.
  PdfSubpath* OpenSubpath();
  void Append(std::unique_ptr<PdfSubpath> sub);
};
