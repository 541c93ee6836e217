/*
 * Turns a path made only of lines into the pieces of its stroke outline. The constructor keeps raw
 * pointers to the path's points and flags. At rebuilds one Segment from a subpath start and a
 * point index, the same way ForEach walks them, using RunEnd to pass over repeated points. Add
 * then appends to an output path, for each segment, a closed quadrilateral offset half the width
 * to either side with any caps. Unless the segment ends an open subpath, it also adds a separate
 * join figure at the end point. Add returns the indices where these figures begin.
 */
#include "engine/raster/RasterStrokeFigures.h"

#include <algorithm>
#include <cmath>

namespace {

// Control distance of a cubic Bezier quarter circle of radius 1.
constexpr double kKappa = 0.55228475;

// A circle of diameter w around (cx, cy) from four Bezier quarter arcs.
void AddCircle(RasterPath* out, double cx, double cy, double w) {
  // c is kKappa times the radius (0.55228475 / 2 = 0.276142375), which is the control distance of
  // each quarter arc.
  const double r = w / 2, c = 0.276142375 * w;
  out->MoveTo(cx + r, cy);
  out->CurveTo(cx + r, cy + c, cx + c, cy + r, cx, cy + r);
  out->CurveTo(cx - c, cy + r, cx - r, cy + c, cx - r, cy);
  out->CurveTo(cx - r, cy - c, cx - c, cy - r, cx, cy - r);
  out->CurveTo(cx + c, cy - r, cx + r, cy - c, cx + r, cy);
  out->Close(false);
}

}  // namespace

RasterStrokeFigures::RasterStrokeFigures(const RasterPath& path, const Style& style)
    : pts_(path.GetPoints()), fl_(path.GetFlags()), n_(path.GetCount()), style_(style) {}

RasterStrokeFigures::Segment RasterStrokeFigures::At(int32_t i0, int32_t start0) const {
  const int32_t i1 = RunEnd(i0);
  const int32_t j0 = i1 + 1;
  // At the path's last index, j0 equals n_ and is kept as is, so RunEnd is never asked about a
  // point past the end.
  const int32_t j1 = j0 < n_ ? RunEnd(j0) : j0;
  const bool closed = (fl_[start0] & kPathClosed) != 0;
  // A run that ends on the subpath's last flag leaves one distinct point, which becomes a dot
  // whose k0 is j0.
  if (fl_[i1] & kPathLast) return Segment{i0, i1, j0, j1, j0, start0, true, true, true, closed};
  const bool last = (fl_[j1] & kPathLast) != 0;
  // A subpath's final segment turns towards RunEnd(start0) + 1. This is the value ForEach gets
  // from start1 + 1, so a closed subpath's closing join turns towards its first segment.
  const int32_t k0 = last ? RunEnd(start0) + 1 : j1 + 1;
  return Segment{i0, i1, j0, j1, k0, start0, false, i0 == start0, last, closed};
}

double RasterStrokeFigures::ReachFactor() const {
  // Quadrilateral corners and bevels lie half a width from their point, round caps' and circles' control
  // points 0.5712 widths, projecting corners 0.7072; a miter is drawn only while its tip lies within half the
  // limit times the width, and the sharpest join that gets one (cosine 0.9999) puts it 70.72 widths out.
  double factor = 0.5;
  if (style_.cap == kCapRound || style_.join == kJoinRound) factor = 0.572;
  if (style_.cap == kCapProjecting) factor = 0.708;
  // Examples: a limit of 10 gives 5, a limit of 200 gives 100 cut to 70.8, and a limit of 1 with
  // round caps keeps 0.572.
  if (style_.join == kJoinMiter && style_.miterLimit / 2 > factor) factor = std::min(style_.miterLimit / 2, 70.8);
  return factor;
}

RasterStrokeFigures::Placed RasterStrokeFigures::Add(RasterPath* out, const Segment& s) const {
  const double w = style_.width, hw = w / 2;
  const int32_t cap = style_.cap;
  Placed placed{-1, -1, -1, -1};
  // A dot has no direction, so only a round cap draws anything, and every Placed index stays -1.
  if (s.dot) {
    if (cap == kCapRound) AddCircle(out, pts_[s.i0].x, pts_[s.i0].y, w);
    return placed;
  }
  const double px = pts_[s.i0].x, py = pts_[s.i0].y, qx = pts_[s.j0].x, qy = pts_[s.j0].y;
  // The direction runs from i1, the end of the start run, to j0. RunEnd stopped at i1 because j0's
  // position differs from it, so d is not zero.
  const double ddx = qx - pts_[s.i1].x, ddy = qy - pts_[s.i1].y, d = std::hypot(ddx, ddy);
  const double dx = ddx / d, dy = ddy / d;
  const double wdx = hw * dx, wdy = hw * dy;

  // (-wdy, wdx) is the direction turned +90 degrees and scaled to half the width. The outline
  // starts on that side of p, crosses to the other side through the start cap, runs to q, and
  // returns through the end cap.
  out->MoveTo(px - wdy, py + wdx);
  placed.moveTo = out->GetCount() - 1;
  if (s.first && !s.closed) {
    switch (cap) {
      case kCapRound:
        // Two quarter arcs of radius hw swing from p's +90-degree side, through the point half a
        // width behind p, to the other side.
        out->CurveTo(px - wdy - kKappa * wdx, py + wdx - kKappa * wdy, px - wdx - kKappa * wdy, py - wdy + kKappa * wdx,
                     px - wdx, py - wdy);
        out->CurveTo(px - wdx + kKappa * wdy, py - wdy - kKappa * wdx, px + wdy - kKappa * wdx, py - wdx - kKappa * wdy,
                     px + wdy, py - wdx);
        break;
      case kCapProjecting:
        out->LineTo(px - wdx - wdy, py + wdx - wdy);
        out->LineTo(px - wdx + wdy, py - wdx - wdy);
        out->LineTo(px + wdy, py - wdx);
        break;
      default:
        out->LineTo(px + wdy, py - wdx);
        break;
    }
  } else {
    out->LineTo(px + wdy, py - wdx);
  }
  // left records the corner on the -90-degree side at p, where the side along the segment begins.
  // right below records the corner on the +90-degree side at q, reached after the end cap.
  placed.left = out->GetCount() - 1;

  if (s.last && !s.closed) {
    switch (cap) {
      case kCapRound:
        out->LineTo(qx + wdy, qy - wdx);
        out->CurveTo(qx + wdy + kKappa * wdx, qy - wdx + kKappa * wdy, qx + wdx + kKappa * wdy, qy + wdy - kKappa * wdx,
                     qx + wdx, qy + wdy);
        out->CurveTo(qx + wdx - kKappa * wdy, qy + wdy + kKappa * wdx, qx - wdy + kKappa * wdx, qy + wdx + kKappa * wdy,
                     qx - wdy, qy + wdx);
        break;
      case kCapProjecting:
        out->LineTo(qx + wdy + wdx, qy - wdx + wdy);
        out->LineTo(qx - wdy + wdx, qy + wdx + wdy);
        out->LineTo(qx - wdy, qy + wdx);
        break;
      default:
        out->LineTo(qx + wdy, qy - wdx);
        out->LineTo(qx - wdy, qy + wdx);
        break;
    }
  } else {
    out->LineTo(qx + wdy, qy - wdx);
    out->LineTo(qx - wdy, qy + wdx);
  }
  placed.right = out->GetCount() - 1;
  out->Close(style_.forceClose);
  // join is taken after Close, so it indexes the join figure's first point, or one past the
  // outline when no join follows.
  placed.join = out->GetCount();

  if (!s.last || s.closed) {
    const double ndx = pts_[s.k0].x - pts_[s.j1].x, ndy = pts_[s.k0].y - pts_[s.j1].y, nd = std::hypot(ndx, ndy);
    const double dxn = ndx / nd, dyn = ndy / nd;
    const double wdxn = hw * dxn, wdyn = hw * dyn;
    // The sign of cross picks the side outside the turn. dot is the cosine of the corner between
    // the reversed incoming segment and the next segment.
    const double cross = dx * dyn - dy * dxn;
    const double dot = -(dx * dxn + dy * dyn);
    double miter, mlen;
    if (dot > 0.9999) {
      // Almost a complete reversal: the miter point would run off towards infinity.
      mlen = 0;
      // Setting miter to (limit + 1) squared makes sqrt(miter) exceed the limit, so the join below
      // becomes a bevel.
      miter = (style_.miterLimit + 1) * (style_.miterLimit + 1);
    } else {
      // miter is the squared ratio of miter length to width. A right angle gives dot 0 and miter
      // 2, which puts the tip 1.414 widths out. It also gives mlen 1, which places the tip half a
      // width beyond q along the incoming direction.
      miter = std::max(2 / (1 - dot), 1.0);
      mlen = std::sqrt(miter - 1);
    }
    if (style_.join == kJoinRound) {
      AddCircle(out, qx, qy, w);
    } else {
      const bool miterPoint = style_.join == kJoinMiter && std::sqrt(miter) <= style_.miterLimit;
      out->MoveTo(qx, qy);
      // A negative cross joins the +90-degree corners of the two segments at q, and otherwise the
      // -90-degree corners. Any miter tip lies between the two corners.
      if (cross < 0) {
        out->LineTo(qx - wdyn, qy + wdxn);
        if (miterPoint) out->LineTo(qx - wdy + wdx * mlen, qy + wdx + wdy * mlen);
        out->LineTo(qx - wdy, qy + wdx);
      } else {
        out->LineTo(qx + wdy, qy - wdx);
        if (miterPoint) out->LineTo(qx + wdy + wdx * mlen, qy - wdx + wdy * mlen);
        out->LineTo(qx + wdyn, qy - wdxn);
      }
      out->Close(false);
    }
  }
  return placed;
}
