// The clip region of the rasteriser: an axis-aligned rectangle intersected with any number of clip paths,
// each kept as a sorted edge list with its scanner, and of span masks (shapes without an outline). Answers
// whether a rectangle, a span or a pixel lies inside, and erases the parts of a 4 x 4 sub-sample row block
// outside it. A copy shares the clip paths and masks (they never change once added), so saving a state under a
// large clip costs no rebuild.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/raster/RasterEdgeList.h"
#include "engine/raster/RasterEdgeScanner.h"
#include "engine/raster/RasterSpanMask.h"
#include "engine/raster/RasterTypes.h"

class RasterBitmap;
class RasterPath;

class RasterClip {
 public:
  // The rectangle between the two corners; with anti-aliasing the clip paths are kept in 4x sub-samples.
  RasterClip(double x0, double y0, double x1, double y1, bool antiAlias);
  ~RasterClip();
  RasterClip(const RasterClip&) = delete;
  RasterClip& operator=(const RasterClip&) = delete;

  std::unique_ptr<RasterClip> Copy() const;

  // Shrinks the rectangle; never grows it. Always kRasterOk.
  RasterError ClipToRect(double x0, double y0, double x1, double y1);
  // Intersects with a path (subpaths closed): an empty path empties the clip, an axis-aligned rectangle
  // shrinks the rectangle, anything else adds a clip path. Always kRasterOk.
  RasterError ClipToPath(const RasterPath& path, const double m[6], double flatness, bool evenOdd);
  // Intersects with a span mask in the clip's scan coordinates (sub-samples with anti-aliasing): the
  // rectangle shrinks to the mask's bounds, and an empty mask empties the clip. Always kRasterOk.
  RasterError ClipToSpans(std::shared_ptr<const RasterSpanMask> mask);

  bool Contains(int32_t x, int32_t y);
  // Pixels xMin..xMax by yMin..yMax against the clip. An empty clip answers kClipAllOutside.
  RasterClipResult TestRect(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax);
  RasterClipResult TestSpan(int32_t xMin, int32_t xMax, int32_t y);
  // Clears the samples of pixel row y outside the clip in the 4-row anti-alias buffer and narrows x0..x1
  // to the clip rectangle's columns.
  void ClipAntiAliasRows(RasterBitmap* buffer, int32_t* x0, int32_t* x1, int32_t y);

  double GetXMin() const { return xMin_; }
  double GetYMin() const { return yMin_; }
  double GetXMax() const { return xMax_; }
  double GetYMax() const { return yMax_; }
  int32_t GetXMinI() const { return xMinI_; }
  int32_t GetYMinI() const { return yMinI_; }
  int32_t GetXMaxI() const { return xMaxI_; }
  int32_t GetYMaxI() const { return yMaxI_; }
  int32_t GetPathCount() const { return static_cast<int32_t>(paths_.size()); }
  int32_t GetMaskCount() const { return static_cast<int32_t>(masks_.size()); }
  // True when a clip path or mask can leave out pixels inside the rectangle.
  bool HasShapes() const { return !paths_.empty() || !masks_.empty(); }
  // The edges of clip path i (0 <= i < count), shared with every copy of this clip.
  const RasterEdgeList* GetPathEdges(int32_t i) const { return paths_[i]->list.get(); }
  bool IsAntiAlias() const { return antiAlias_; }
  // True when nothing can lie inside (the rectangle is empty).
  bool IsEmpty() const { return !(xMin_ <= xMax_ && yMin_ <= yMax_); }

  // The integer bounds follow the real ones, the arrays hold count paths with their scanners, and every
  // scanner's crossings are in order.
  bool Validate() const;

 private:
  // One clip path: sorted edges, the rule and the scanner over them. The scanner's row cache is its only
  // state that changes, and it never changes an answer, so copies of the clip may share the entry.
  struct ClipPath {
    std::unique_ptr<RasterEdgeList> list;
    std::unique_ptr<RasterEdgeScanner> scanner;
    bool evenOdd = false;
  };

  RasterClip() = default;
  void SetXMax(double v);
  void SetYMax(double v);
  // Scanner rows of the clip's pixel rows (sub-sample rows with anti-aliasing).
  int32_t ScanRowMin() const;
  int32_t ScanRowMax() const;

  bool antiAlias_ = false;
  double xMin_ = 0, yMin_ = 0, xMax_ = 0, yMax_ = 0;
  int32_t xMinI_ = 0, yMinI_ = 0, xMaxI_ = -1, yMaxI_ = -1;
  std::vector<std::shared_ptr<ClipPath>> paths_;
  std::vector<std::shared_ptr<const RasterSpanMask>> masks_;
};
