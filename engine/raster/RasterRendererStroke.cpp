// Stroking: the choice between one-pixel hairlines and filled outlines, the hairline walker, and the stroke
// outline builder (the figures of each segment and join in path order, with the hints that snap
// axis-aligned strokes to pixel boundaries).
#include <algorithm>
#include <cmath>

#include "engine/raster/RasterEdgeList.h"
#include "engine/raster/RasterPipe.h"
#include "engine/raster/RasterRenderer.h"
#include "engine/raster/RasterStrokeFigures.h"

RasterError RasterRenderer::Stroke(const RasterPath& path) {
  lastClipResult = kClipAllOutside;
  if (path.GetCount() == 0) return kRasterEmptyPath;
  std::unique_ptr<RasterPath> lines = FlattenToLines(path, state_->transform, state_->flatness);
  if (state_->GetDashCount() > 0) {
    lines = ApplyDash(*lines);
    if (lines->GetCount() == 0) return kRasterEmptyPath;
  }
  // s: the squared length of half the longer diagonal of a transformed unit square.
  const double* m = state_->transform;
  const double d1 = (m[0] - m[2]) * (m[0] - m[2]) + (m[1] - m[3]) * (m[1] - m[3]);
  const double d2 = (m[0] + m[2]) * (m[0] + m[2]) + (m[1] + m[3]) * (m[1] + m[3]);
  const double s = std::max(d1, d2) / 2;
  const double width = state_->lineWidth;
  if (s > 0 && minLineWidth * minLineWidth > width * width * s) {
    StrokeOutline(*lines, minLineWidth / std::sqrt(s));
  } else if (bitmap_->GetFormat() != kMono1) {
    if (width != 0) {
      StrokeOutline(*lines, width);
    } else {
      StrokeHairline(*lines);
    }
  } else if (s > 2) {
    StrokeOutline(*lines, width);
  } else {
    StrokeHairline(*lines);
  }
  return kRasterOk;
}

void RasterRenderer::StrokeOutline(const RasterPath& flattened, double width) {
  // A subpath whose every figure lies beyond the clip adds nothing there: its closed figures wind zero inside the
  // clip's box, so it is left out before its outline is built (a finely dashed line far larger than the page is
  // mostly such pieces). Stroke-adjust hints of one piece can snap the whole path, so with them all stay.
  std::unique_ptr<RasterPath> visible;
  if (!state_->strokeAdjust) visible = SubpathsReachingTheClip(flattened, width);
  const bool cut = visible != nullptr;
  if (StrokeInBands(cut ? *visible : flattened, width)) {
    if (cut && lastClipResult == kClipAllInside) lastClipResult = kClipPartial;
    return;
  }
  std::unique_ptr<RasterPath> outline = BuildStrokeOutline(cut ? *visible : flattened, width, false);
  if (outline->GetCount() == 0) return;  // nothing to fill; the last clip result stays all outside
  FillPathWith(outline.get(), false, state_->GetStrokePattern(), state_->strokeAlpha);
  if (cut && lastClipResult == kClipAllInside) lastClipResult = kClipPartial;
}

std::unique_ptr<RasterPath> RasterRenderer::SubpathsReachingTheClip(const RasterPath& path, double width) const {
  const double* m = state_->transform;
  // How far a figure reaches from its points, in user space: half the width, a projecting cap's corner, or a
  // miter's tip (at most the miter limit times half the width); then in device space through the largest
  // stretch of the transform, bounded by its entries' root sum of squares; and a margin for anti-aliasing.
  double reach = std::fabs(width) / 2;
  if (state_->lineCap == kCapProjecting) reach *= std::sqrt(2.0);
  if (state_->lineJoin == kJoinMiter) reach *= std::max(1.0, state_->miterLimit);
  const double stretch = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2] + m[3] * m[3]);
  const double grow = reach * stretch + 2;
  if (!std::isfinite(grow)) return nullptr;
  RasterClip* clip = state_->GetClip();
  const double xMin = clip->GetXMinI() - grow, xMax = clip->GetXMaxI() + 1 + grow;
  const double yMin = clip->GetYMinI() - grow, yMax = clip->GetYMaxI() + 1 + grow;
  const RasterPoint* pts = path.GetPoints();
  return RasterPath::KeepSubpaths(path, [&](int32_t first, int32_t last) {
    bool left = true, right = true, above = true, below = true;
    for (int32_t i = first; i <= last; ++i) {
      const double x = m[0] * pts[i].x + m[2] * pts[i].y + m[4];
      const double y = m[1] * pts[i].x + m[3] * pts[i].y + m[5];
      if (!std::isfinite(x) || !std::isfinite(y)) return true;  // left to the edge list's clamping
      left = left && x < xMin;
      right = right && x > xMax;
      above = above && y < yMin;
      below = below && y > yMax;
      if (!left && !right && !above && !below) return true;
    }
    return false;
  });
}

void RasterRenderer::StrokeHairline(const RasterPath& flattened) {
  RasterEdgeList list(flattened, state_->transform, state_->flatness, false);
  RasterClip* clip = state_->GetClip();
  RasterPipe pipe;
  const DrawBox box = DrawableBox();
  PipeInit(&pipe, box.x0, box.y0, state_->GetStrokePattern(), nullptr, RasterAlphaByte(state_->strokeAlpha), false,
           false);
  const RasterEdge* edges = list.GetEdges();
  int32_t inside = 0, outside = 0, partial = 0;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const RasterEdge& e = edges[i];
    const bool flipped = e.IsFlipped();
    int32_t x0 = RasterFloorToInt(flipped ? e.x1 : e.x0), y0 = RasterFloorToInt(flipped ? e.y1 : e.y0);
    int32_t x1 = RasterFloorToInt(flipped ? e.x0 : e.x1), y1 = RasterFloorToInt(flipped ? e.y0 : e.y1);
    const RasterClipResult result = clip->TestRect(std::min(x0, x1), y0, std::max(x0, x1), y1);
    if (result == kClipAllOutside) {
      ++outside;
      continue;
    }
    if (result == kClipAllInside) {
      ++inside;
    } else {
      ++partial;
    }
    const bool noClip = result == kClipAllInside;
    if (y0 == y1) {
      DrawSpanRun(&pipe, std::min(x0, x1), std::max(x0, x1), y0, noClip);
      continue;
    }
    // The column where the edge crosses device row line yy, from its stored start.
    const double ex = e.x0, ey = e.y0, dxdy = e.Dxdy();
    auto columnAt = [&](int64_t yy) { return RasterFloorToInt(ex + (static_cast<double>(yy) - ey) * dxdy); };
    // The rows inside the clip are walked as the whole line walks them: in the line's own direction, which
    // the columns where the clip cuts it need not show.
    const bool rightward = x0 <= x1;
    if (y0 < clip->GetYMinI()) {
      y0 = clip->GetYMinI();
      x0 = columnAt(y0);
    }
    // A line that goes on below the clip crosses the clip's last row up to where it meets the next row
    // line, not at one pixel only.
    bool goesOn = false;
    if (y1 > clip->GetYMaxI()) {
      y1 = clip->GetYMaxI();
      x1 = columnAt(y1);
      goesOn = true;
    }
    int32_t xa = x0;
    for (int32_t y = y0; y <= y1; ++y) {
      int32_t xb;
      if (y < y1 || goesOn) {
        xb = columnAt(static_cast<int64_t>(y) + 1);
      } else {
        xb = rightward ? x1 + 1 : x1 - 1;
      }
      if (xa == xb) {
        DrawSpanRun(&pipe, xa, xa, y, noClip);
      } else if (rightward) {
        DrawSpanRun(&pipe, xa, std::max(xa, xb - 1), y, noClip);
      } else {
        DrawSpanRun(&pipe, std::min(xa, xb + 1), xa, y, noClip);
      }
      xa = xb;
    }
  }
  if (partial > 0 || (inside > 0 && outside > 0)) {
    lastClipResult = kClipPartial;
  } else if (inside > 0) {
    lastClipResult = kClipAllInside;
  } else {
    lastClipResult = kClipAllOutside;
  }
}

std::unique_ptr<RasterPath> RasterRenderer::BuildStrokeOutline(const RasterPath& input, double w, bool flattenFirst) {
  auto out = std::make_unique<RasterPath>();
  if (input.GetCount() == 0) return out;
  std::unique_ptr<RasterPath> flat;
  const RasterPath* path = &input;
  if (flattenFirst) {
    flat = FlattenToLines(input, state_->transform, state_->flatness);
    if (state_->GetDashCount() > 0) {
      flat = ApplyDash(*flat);
      if (flat->GetCount() == 0) return out;
    }
    path = flat.get();
  }

  const int32_t n = path->GetCount();
  // A segment gives at least eight outline points (its figure and a join) and, stroke-adjusted, about
  // five hints: room for them at once, up to a bound that keeps a degenerate path from reserving much.
  const int32_t expected = static_cast<int32_t>(std::min<int64_t>(int64_t{8} * n, 1 << 16));
  out->Reserve(expected, state_->strokeAdjust ? expected / 8 * 5 : 0);
  const int32_t cap = state_->lineCap;
  const bool adjust = state_->strokeAdjust;
  const RasterStrokeFigures figures(*path, StrokeStyle(w));

  // Point indexes in the outline of each segment's left side (L), right side (R) and join figure (J): the
  // current segment s and the two before it, and segment 0 of the subpath.
  struct Sides {
    int32_t left = 0, right = 0, join = 0;
  };
  Sides cur, prev, prev2, seg0;
  int32_t segment = 0, firstPt = 0;
  figures.ForEach([&](const RasterStrokeFigures::Segment& seg) {
    if (seg.first) segment = 0;
    const RasterStrokeFigures::Placed placed = figures.Add(out.get(), seg);
    if (seg.dot) return true;
    if (seg.first) firstPt = placed.moveTo;
    cur = {placed.left, placed.right, placed.join};
    const bool last = seg.last, closed = seg.closed;

    if (adjust) {
      const int32_t s = segment;
      const int32_t L = cur.left, R = cur.right;
      if (s == 0) seg0 = cur;
      if (s == 0 && !closed) {
        if (cap == kCapButt) {
          out->AddHint(firstPt, L + 1, firstPt, firstPt + 1);
          if (last) out->AddHint(firstPt, L + 1, L + 1, L + 2);
        } else if (cap == kCapProjecting) {
          if (last) {
            out->AddHint(firstPt + 1, L + 2, firstPt + 1, firstPt + 2);
            out->AddHint(firstPt + 1, L + 2, L + 2, L + 3);
          } else {
            out->AddHint(firstPt + 1, L + 1, firstPt + 1, firstPt + 2);
          }
        }
      }
      if (s >= 1) {
        if (s >= 2) {
          out->AddHint(prev.left, prev.right, prev2.left + 1, prev2.right);
          out->AddHint(prev.left, prev.right, prev2.join, L);
        } else {
          out->AddHint(seg0.left, seg0.right, firstPt, L);
        }
        out->AddHint(prev.left, prev.right, R + 1, R + 1);
      }
      if (last) {
        const int32_t end = out->GetCount() - 1;
        if (s >= 2) {
          out->AddHint(L, R, prev.left + 1, prev.right);
          out->AddHint(L, R, prev.join, end);
        } else {
          out->AddHint(L, R, firstPt, end);
        }
        if (closed) {
          out->AddHint(L, R, firstPt, seg0.left);
          out->AddHint(L, R, seg0.right + 1, seg0.right + 1);
          out->AddHint(seg0.left, seg0.right, L + 1, R);
          out->AddHint(seg0.left, seg0.right, cur.join, end);
        } else if (s > 0) {
          if (cap == kCapButt) {
            out->AddHint(L - 1, L + 1, L + 1, L + 2);
          } else if (cap == kCapProjecting) {
            out->AddHint(L - 1, L + 2, L + 2, L + 3);
          }
        }
      }
    }

    prev2 = prev;
    prev = cur;
    ++segment;
    return true;
  });
  return out;
}
