// A path turned into straight device-space edges: points transformed, stroke-adjusted points snapped to
// pixel boundaries, curves subdivided, each edge recorded with its slope. Scan conversion
// (RasterEdgeScanner) takes the edges in any order; a clip sorts its list by upper end point.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/raster/RasterPath.h"

enum RasterEdgeFlag : int32_t {
  kEdgeHorizontal = 0x01,  // y0 = y1
  kEdgeVertical = 0x02,    // x0 = x1
  kEdgeFlipped = 0x04,     // y0 > y1
};

// End points as given (not reordered). The flags and the slope follow from them and are worked out when
// asked for, so that an edge costs its four coordinates: a fill of millions of subpaths holds millions of
// edges.
struct RasterEdge {
  double x0;
  double y0;
  double x1;
  double y1;

  int32_t Flags() const {
    return (y0 == y1 ? kEdgeHorizontal : 0) | (x0 == x1 ? kEdgeVertical : 0) | (y0 > y1 ? kEdgeFlipped : 0);
  }
  bool IsFlipped() const { return y0 > y1; }
  // dx/dy; 0 for a horizontal or vertical edge. The same division every time, so every caller gets the
  // same bits (scaling both ends by 4 leaves it as it was).
  double Dxdy() const { return (y0 == y1 || x0 == x1) ? 0.0 : (x1 - x0) / (y1 - y0); }
  double UpperX() const { return IsFlipped() ? x1 : x0; }
  double UpperY() const { return IsFlipped() ? y1 : y0; }
  double LowerY() const { return IsFlipped() ? y0 : y1; }
};

// The device pixels a fill can reach: x0..x1 by y0..y1, inclusive.
struct RasterEdgeBox {
  int32_t x0, y0, x1, y1;
};

// The rule the list will be scanned under, when known: what lies outside a visible box can then be cut
// further.
enum class RasterEdgeRule { kAny, kNonzero, kEvenOdd };

class RasterEdgeList {
 public:
  // Device coordinates are clamped to +-kRasterMaxCoord; an edge with a NaN end point is dropped.
  // Hints are applied only when every usable hint has axis-aligned, parallel control edges.
  // With a visible box, geometry that cannot change a pixel of it costs next to nothing, and the pixels of
  // the box are exactly those of the whole path: a curve piece whose control points all lie more than a
  // pixel outside it on one side is entered as its chord, a closed subpath wholly outside it is left
  // out, edges above or below it are left out and those beside it become a few vertical edges at its
  // side that wind the same (under a known rule, only as far as the rule can tell), closed subpaths on
  // the same two points as an earlier one are left out, and for a nonzero fill (a stroke outline) whose
  // subpaths reaching the box are all convex and turn the same way, or wind alike round the whole box in
  // that way or not at all, one that covers the box is the only one kept.
  RasterEdgeList(const RasterPath& path, const double m[6], double flatness, bool closeSubpaths,
                 const RasterEdgeBox* visible = nullptr, RasterEdgeRule rule = RasterEdgeRule::kAny);
  RasterEdgeList() = default;
  ~RasterEdgeList();
  RasterEdgeList(const RasterEdgeList&) = delete;
  RasterEdgeList& operator=(const RasterEdgeList&) = delete;

  std::unique_ptr<RasterEdgeList> Copy() const;
  // Multiplies the end points by 4 (sub-sample coordinates); slopes stay as they are.
  void ScaleForAntiAlias();
  // Orders the edges by upper end point: y ascending, then x ascending.
  void Sort();
  // Known at once after Sort (until an edge is added); otherwise checked.
  bool IsSorted() const;

  int32_t GetCount() const { return count_; }
  const RasterEdge* GetEdges() const { return edges_; }

  // Adds the edge (x0, y0)-(x1, y1); one with a NaN end point is dropped.
  void AddEdge(double x0, double y0, double x1, double y1);

  // The end points are finite.
  bool Validate() const;

  // True when geometry beyond the visible box was left out or gathered.
  bool WasCut() const { return cut_; }

 private:
  // A change at y of the winding sum of the edges beside the box, or of the count of those kept.
  struct WindingStep {
    double y;
    int32_t winding;
  };
  // Adds vertical edges at x that give every row line the winding sum of the steps (which end at 0), or
  // under a known rule one the rule cannot tell from it given the kept edges' count steps (sorted).
  void AddStrands(std::vector<WindingStep>* steps, const std::vector<WindingStep>& kept, RasterEdgeRule rule,
                  double x);
  // Marks in drop, at the first point of each subpath, those a fill of the box can do without; returns
  // how many.
  static int32_t PlanCuts(const RasterPath& path, const RasterPoint* pts, const RasterEdgeBox& box,
                          RasterEdgeRule rule, uint8_t* drop);

  RasterEdge* edges_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  bool sorted_ = false;  // set by Sort, cleared by AddEdge
  bool cut_ = false;
};
