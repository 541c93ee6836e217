// The path under construction in a graphics state, in user-space coordinates: a list of subpaths, each a run
// of points flagged as on-curve or Bézier control points, plus a pending move-to.
#pragma once

#include <cstddef>
#include <cstdint>

class PdfPath;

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
  friend class PdfPath;
  PdfSubpath() = default;
  void Reserve(int32_t extra);
  // The arrays lie in the owning path's blocks (one piece: x, then y, then curve) rather than on the heap.
  int32_t pooled_ = 0;
};

class PdfPath {
 public:
  PdfPath() = default;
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
  // Back to an empty path, its memory returned.
  void Clear();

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
  // Set by the interpreter when the paint call under way is the path's last use (no stroke or clip
  // follows): a device that has taken the points may then Clear the path at once.
  bool lastUse = false;

 private:
  // Subpaths and their arrays are carved from a chain of blocks, each twice the last: a path of a million
  // small subpaths costs what its points take, not a heap block or three for each, and goes back in a
  // few large frees.
  struct Block {
    Block* prev;
    size_t size;  // bytes of data after the header
    size_t used;
  };
  // The subpath that a new segment extends, starting a new one after a pending move or a closed subpath.
  PdfSubpath* OpenSubpath();
  // A new subpath in the blocks with room for `room` points, holding the start point.
  void StartSubpath(double x0, double y0, int32_t room);
  void Append(PdfSubpath* sub);
  void* Carve(size_t bytes);
  // Room for `extra` more points in the last subpath.
  void ReserveLast(int32_t extra);
  // Gives back the unused tail of the last subpath's arrays when they end its block.
  void TrimLast();
  bool EndsBlock(const PdfSubpath* sub) const;

  Block* blocks_ = nullptr;
};
