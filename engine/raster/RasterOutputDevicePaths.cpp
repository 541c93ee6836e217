// The raster device's path operations: the interpreter's current path becomes a rasteriser path in user
// space, which the rasteriser fills, strokes or clips with under its own transform.
#include <algorithm>

#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfGraphicsState.h"
#include "engine/content/PdfPath.h"
#include "engine/raster/RasterOutputDevice.h"

// Each subpath with more points than the threshold starts with a MoveTo at its first point; points
// flagged as curves are taken three at a time, and the rest become lines. A null path gives an
// empty path.
std::unique_ptr<RasterPath> RasterOutputDevice::ConvertPath(const PdfPath* path, bool dropSinglePoints) {
  auto out = std::make_unique<RasterPath>();
  if (!path) return out;
  // With dropSinglePoints, a one-point subpath is skipped (count 1 is not above 1); otherwise only
  // empty subpaths are skipped.
  const int32_t least = dropSinglePoints ? 1 : 0;
  // Sized once: a closed one-point subpath gains a closing point, nothing else does.
  int64_t points = 0;
  for (int32_t s = 0; s < path->count; ++s) {
    const PdfSubpath* sub = path->subpaths[s];
    if (sub->count > least) points += sub->count + (sub->count == 1 && sub->closed ? 1 : 0);
  }
  // The count is capped before it is narrowed to int32, so a huge total cannot wrap to a negative
  // reserve.
  out->Reserve(static_cast<int32_t>(std::min<int64_t>(points, kRasterIntLimit)), 0);
  for (int32_t s = 0; s < path->count; ++s) {
    const PdfSubpath* sub = path->subpaths[s];
    const int32_t n = sub->count;
    if (n <= least) continue;
    out->MoveTo(sub->x[0], sub->y[0]);
    int32_t j = 1;
    while (j < n) {
      // A curve needs its two control points and its end point; a flag run cut short ends as lines.
      if (sub->curve[j] && j + 2 < n) {
        // For example, with n = 5 and curve[1] set, points 1, 2 and 3 make one curve, then j = 4
        // gives a line. With n = 3, point 1 cannot start a curve, so points 1 and 2 become lines.
        out->CurveTo(sub->x[j], sub->y[j], sub->x[j + 1], sub->y[j + 1], sub->x[j + 2], sub->y[j + 2]);
        j += 3;
      } else {
        out->LineTo(sub->x[j], sub->y[j]);
        ++j;
      }
    }
    if (sub->closed) out->Close(false);
  }
  return out;
}

std::unique_ptr<RasterPath> RasterOutputDevice::TakePath(PdfGraphicsState* state, bool dropSinglePoints) {
  std::unique_ptr<RasterPath> path = ConvertPath(state->path, dropSinglePoints);
  // The state's path is cleared only when it is marked as last used; otherwise it stays for later
  // operators.
  if (state->path && state->path->lastUse) state->path->Clear();
  return path;
}

namespace {

// A null colour space counts as marking.
bool NonMarking(const PdfColorSpace* space) { return space && space->IsNonMarking(); }

}  // namespace

void RasterOutputDevice::StrokePath(PdfGraphicsState* state) {
  // Returning here skips TakePath, so the state's path is not cleared even when it is marked as
  // last used.
  if (NonMarking(state->strokeColorSpace)) return;
  std::unique_ptr<RasterPath> path = TakePath(state, false);
  ChargeCellPath(*path);
  renderer_->Stroke(*path);
}

void RasterOutputDevice::FillPath(PdfGraphicsState* state) {
  if (NonMarking(state->fillColorSpace)) return;
  std::unique_ptr<RasterPath> path = TakePath(state, true);
  ChargeCellPath(*path);
  renderer_->Fill(path.get(), false);
}

void RasterOutputDevice::FillPathEvenOdd(PdfGraphicsState* state) {
  if (NonMarking(state->fillColorSpace)) return;
  std::unique_ptr<RasterPath> path = TakePath(state, true);
  ChargeCellPath(*path);
  renderer_->Fill(path.get(), true);
}

void RasterOutputDevice::ClipToPath(PdfGraphicsState* state) {
  // Clips convert without TakePath and never clear the state's path. They also run whatever the
  // colour spaces are.
  std::unique_ptr<RasterPath> path = ConvertPath(state->path, true);
  ChargeCellPath(*path);
  renderer_->ClipToPath(*path, false);
}

void RasterOutputDevice::ClipToPathEvenOdd(PdfGraphicsState* state) {
  std::unique_ptr<RasterPath> path = ConvertPath(state->path, true);
  ChargeCellPath(*path);
  renderer_->ClipToPath(*path, true);
}

void RasterOutputDevice::ClipToStrokedPath(PdfGraphicsState* state) {
  std::unique_ptr<RasterPath> path = ConvertPath(state->path, false);
  ChargeCellPath(*path);
  // The clip is the stroke's outline at the state's line width, clipped with the nonzero rule.
  std::unique_ptr<RasterPath> outline = renderer_->BuildStrokeOutline(*path, state->lineWidth, true);
  renderer_->ClipToPath(*outline, false);
}

void RasterOutputDevice::SetInShading(bool inShading) { renderer_->inShading = inShading; }
