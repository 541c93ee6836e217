// Image masks: one-bit pictures that paint the fill pattern where they are set, upright (scaled and copied)
// or under any other transform (scaled, then every covered device pixel mapped back into the scaled mask).
#include <algorithm>

#include "engine/raster/RasterImageTransform.h"
#include "engine/raster/RasterPipe.h"
#include "engine/raster/RasterRenderer.h"

// Rejects an undrawable matrix, treats an empty mask as drawn, then sends upright or flipped
// placements through a scaled window copied by BlitMask and every other transform through
// ArbitraryTransformMask.
RasterError RasterRenderer::FillImageMask(RasterImageMaskSource source, void* data, int32_t w, int32_t h,
                                          const double m[6], bool glyphMode) {
  if (!RasterImageTransform::IsDrawable(m)) return kRasterSingularMatrix;
  if (w <= 0 || h <= 0) return kRasterOk;
  RasterUprightView view;
  if (!ViewUpright(m, glyphMode, &view)) {
    ArbitraryTransformMask(source, data, w, h, m, glyphMode);
    return kRasterOk;
  }
  if (view.clip == kClipAllOutside) return kRasterOk;
  // Only the visible window of the scaled mask is built; a null result means the window, cut to
  // the scaled size, came out empty.
  std::unique_ptr<RasterBitmap> scaled = ScaleMask(source, data, w, h, view.scaledW, view.scaledH, view.window);
  if (!scaled) return kRasterOk;
  // The scaler emits rows in source order, so a flipped placement needs them reversed before the
  // copy, which always runs top down.
  if (view.flipped) FlipRowsVertically(scaled.get(), view.window.Width(), view.window.Height(), 1);
  BlitMask(*scaled, view.x0, view.y0, view.clip);
  return kRasterOk;
}

// Returns false only when PlaceUpright refuses the matrix. A true result with view->clip still
// kClipAllOutside means nothing is visible, and x0, y0 and window are then not to be used.
bool RasterRenderer::ViewUpright(const double m[6], bool glyphMode, RasterUprightView* view) {
  RasterImageTransform::Upright u;
  if (!RasterImageTransform::PlaceUpright(m, glyphMode, &u)) return false;
  view->scaledW = u.x1 - u.x0;
  view->scaledH = u.y1 - u.y0;
  view->flipped = u.flipped;
  RasterClip* clip = state_->GetClip();
  const RasterClipResult result = clip->TestRect(u.x0, u.y0, u.x1 - 1, u.y1 - 1);
  // Records the test of the whole picture, before it is narrowed to the visible part.
  lastClipResult = result;
  view->clip = kClipAllOutside;
  const DrawBox box = DrawableBox();
  if (result == kClipAllOutside ||
      !RasterImageTransform::VisibleUpright(u, box.x0, box.y0, box.x1, box.y1, &view->x0, &view->y0, &view->window)) {
    return true;
  }
  // The visible part may lie wholly inside the clip even when the whole picture does not.
  view->clip = result == kClipAllInside ? kClipAllInside
                                        : clip->TestRect(view->x0, view->y0, view->x0 + view->window.Width() - 1,
                                                         view->y0 + view->window.Height() - 1);
  return true;
}

void RasterRenderer::BlitMask(const RasterBitmap& mask, int32_t x, int32_t y, RasterClipResult clipResult) {
  const int32_t w = mask.GetWidth(), h = mask.GetHeight();
  const uint8_t* bytes = mask.GetData();
  const int64_t stride = mask.GetRowSize();
  RasterPipe pipe;
  PipeInit(&pipe, x, y, state_->GetFillPattern(), nullptr, RasterAlphaByte(state_->fillAlpha), true, false);

  // Here each set pixel is handed to DrawAntiAliasedPixel on its own; zero pixels are skipped
  // without touching the pipe.
  if (vectorAntialias_ && clipResult != kClipAllInside) {
    aaBufferRow = -1;
    for (int32_t r = 0; r < h; ++r) {
      const uint8_t* row = bytes + r * stride;
      for (int32_t c = 0; c < w; ++c) {
        // A pixel the mask leaves alone is not touched at all.
        if (!row[c]) continue;
        pipe.shape = row[c];
        DrawAntiAliasedPixel(&pipe, x + c, y + r);
      }
    }
    return;
  }

  RasterClip* clip = state_->GetClip();
  // When the pipe allows it, runs of full coverage are painted with one call instead of one step
  // per pixel.
  const bool solid = PipeCanRunSolid(pipe);
  const RasterPipeStep run = pipe.run;
  for (int32_t r = 0; r < h; ++r) {
    const uint8_t* row = bytes + r * stride;
    const int32_t py = y + r;
    // A mask wholly inside the clip skips both the row test and the per-pixel test.
    const RasterClipResult rowResult = clipResult == kClipAllInside ? kClipAllInside : clip->TestSpan(x, x + w - 1, py);
    if (rowResult == kClipAllOutside) continue;
    PipeSetPosition(&pipe, x, py);
    int32_t first = -1, last = -1;
    for (int32_t c = 0; c < w; ++c) {
      const uint8_t v = row[c];
      // Skipped pixels still advance the pipe, so its position stays in step with c.
      if (!v || (rowResult != kClipAllInside && !clip->Contains(x + c, py))) {
        PipeAdvance(&pipe);
        continue;
      }
      if (first < 0) first = c;
      if (v == 255 && solid) {
        // For example, row 255 255 255 0 with c = 0 inside the clip gives end = 3: a span of
        // three, last = 2, and c = 2, so the loop resumes at column 3.
        int32_t end = c + 1;
        while (end < w && row[end] == 255 && (rowResult == kClipAllInside || clip->Contains(x + end, py))) ++end;
        PipeRunSolidSpan(&pipe, end - c);
        last = end - 1;
        c = end - 1;
        continue;
      }
      pipe.shape = v;
      (this->*run)(&pipe);
      last = c;
    }
    // The modified area covers only the first through last painted columns, not the whole row.
    if (first >= 0) ExtendModifiedSpan(x + first, x + last, py);
  }
}

bool RasterRenderer::MappedPictureBounds(const RasterImageTransform& t, RasterClipResult* result, int32_t box[4],
                                         RasterScaleWindow* window) {
  *result = state_->GetClip()->TestRect(t.XMin(), t.YMin(), t.XMax() - 1, t.YMax() - 1);
  lastClipResult = *result;
  // Returns false when the clip excludes the picture or VisibleBox reports nothing to draw;
  // otherwise box and window are filled for the caller.
  if (*result == kClipAllOutside) return false;
  const DrawBox drawable = DrawableBox();
  return t.VisibleBox(drawable.x0, drawable.y0, drawable.x1, drawable.y1, box, window);
}

void RasterRenderer::ArbitraryTransformMask(RasterImageMaskSource source, void* data, int32_t w, int32_t h,
                                            const double m[6], bool glyphMode) {
  const RasterImageTransform t(m, glyphMode);
  RasterMappedPicture mapped;
  mapped.t = &t;
  RasterClipResult result;
  int32_t box[4];
  if (!MappedPictureBounds(t, &result, box, &mapped.window)) return;
  std::unique_ptr<RasterBitmap> scaled =
      ScaleMask(source, data, w, h, t.ScaledWidth(), t.ScaledHeight(), mapped.window);
  if (!scaled) return;
  mapped.scaled = scaled.get();
  RasterPipe pipe;
  // Shape is always used, since mask coverage reaches the pipe through it.
  PipeInit(&pipe, box[0], box[1], state_->GetFillPattern(), nullptr, RasterAlphaByte(state_->fillAlpha), true,
           false);
  DrawMappedPicture(t, box, result, &pipe, RasterMappedPicture::MaskShape, &mapped);
}

// Walks the device spans the transform yields inside box, asking shapeAt for each pixel's coverage
// from data; zero coverage paints nothing.
void RasterRenderer::DrawMappedPicture(const RasterImageTransform& t, const int32_t box[4], RasterClipResult result,
                                       RasterPipe* pipe, MappedShape shapeAt, void* data) {
  RasterClip* clip = state_->GetClip();
  const RasterPipeStep run = pipe->run;
  if (vectorAntialias_) aaBufferRow = -1;
  bool narrow = false;
  t.ForEachSpan(box[0], box[1], box[2], box[3], &narrow, [&](int32_t xa, int32_t xb, int32_t y) {
    // A widened thin picture may reach beyond the box the clip was tested with.
    const RasterClipResult rowResult =
        result == kClipAllInside && !narrow ? kClipAllInside : clip->TestSpan(xa, xb - 1, y);
    if (rowResult == kClipAllOutside) return;
    int32_t first = -1, last = -1;
    // Only a row wholly inside the clip walks the pipe pixel by pixel; in other rows the position
    // is set for each painted pixel, as skipped pixels do not advance it.
    if (rowResult == kClipAllInside) PipeSetPosition(pipe, xa, y);
    for (int32_t x = xa; x < xb; ++x) {
      const uint8_t shape = shapeAt(data, x, y);
      if (rowResult == kClipAllInside) {
        if (!shape) {
          PipeAdvance(pipe);
          continue;
        }
      } else if (!shape) {
        continue;
      } else if (vectorAntialias_) {
        pipe->shape = shape;
        DrawAntiAliasedPixel(pipe, x, y);
        continue;
      } else if (clip->Contains(x, y)) {
        PipeSetPosition(pipe, x, y);
      } else {
        continue;
      }
      pipe->shape = shape;
      (this->*run)(pipe);
      if (first < 0) first = x;
      last = x;
    }
    if (first >= 0) ExtendModifiedSpan(first, last, y);
  });
  // A widened narrow picture may have painted outside the tested box, so the recorded result is
  // downgraded to partial.
  if (narrow) lastClipResult = kClipPartial;
}
