// Image masks: one-bit pictures that paint the fill pattern where they are set, upright (scaled and copied)
// or under any other transform (scaled, then every covered device pixel mapped back into the scaled mask).
#include <algorithm>

#include "engine/raster/RasterImageTransform.h"
#include "engine/raster/RasterPipe.h"
#include "engine/raster/RasterRenderer.h"

RasterError RasterRenderer::FillImageMask(RasterImageMaskSource source, void* data, int32_t w, int32_t h,
                                          const double m[6], bool glyphMode) {
  if (!RasterImageTransform::IsDrawable(m)) return kRasterSingularMatrix;
  if (w <= 0 || h <= 0) return kRasterOk;
  RasterImageTransform::Upright u;
  if (!RasterImageTransform::PlaceUpright(m, glyphMode, &u)) {
    ArbitraryTransformMask(source, data, w, h, m, glyphMode);
    return kRasterOk;
  }
  RasterClip* clip = state_->GetClip();
  const RasterClipResult result = clip->TestRect(u.x0, u.y0, u.x1 - 1, u.y1 - 1);
  lastClipResult = result;
  if (result == kClipAllOutside) return kRasterOk;
  const DrawBox box = DrawableBox();
  int32_t vx0, vy0;
  RasterScaleWindow window;
  if (!RasterImageTransform::VisibleUpright(u, box.x0, box.y0, box.x1, box.y1, &vx0, &vy0, &window)) {
    return kRasterOk;
  }
  std::unique_ptr<RasterBitmap> scaled = ScaleMask(source, data, w, h, u.x1 - u.x0, u.y1 - u.y0, window);
  if (!scaled) return kRasterOk;
  if (u.flipped) FlipRowsVertically(scaled.get(), window.Width(), window.Height(), 1);
  // The visible part may lie wholly inside the clip even when the whole mask does not.
  const RasterClipResult visible =
      result == kClipAllInside
          ? kClipAllInside
          : clip->TestRect(vx0, vy0, vx0 + window.Width() - 1, vy0 + window.Height() - 1);
  BlitMask(*scaled, vx0, vy0, visible);
  return kRasterOk;
}

void RasterRenderer::BlitMask(const RasterBitmap& mask, int32_t x, int32_t y, RasterClipResult clipResult) {
  const int32_t w = mask.GetWidth(), h = mask.GetHeight();
  const uint8_t* bytes = mask.GetData();
  const int64_t stride = mask.GetRowSize();
  RasterPipe pipe;
  PipeInit(&pipe, x, y, state_->GetFillPattern(), nullptr, RasterAlphaByte(state_->fillAlpha), true, false);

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
  const bool solid = PipeCanRunSolid(pipe);
  const RasterPipeStep run = pipe.run;
  for (int32_t r = 0; r < h; ++r) {
    const uint8_t* row = bytes + r * stride;
    const int32_t py = y + r;
    const RasterClipResult rowResult = clipResult == kClipAllInside ? kClipAllInside : clip->TestSpan(x, x + w - 1, py);
    if (rowResult == kClipAllOutside) continue;
    PipeSetPosition(&pipe, x, py);
    int32_t first = -1, last = -1;
    for (int32_t c = 0; c < w; ++c) {
      const uint8_t v = row[c];
      if (!v || (rowResult != kClipAllInside && !clip->Contains(x + c, py))) {
        PipeAdvance(&pipe);
        continue;
      }
      if (first < 0) first = c;
      if (v == 255 && solid) {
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
    if (first >= 0) {
      ExtendModifiedX(x + first);
      ExtendModifiedX(x + last);
      ExtendModifiedY(py);
    }
  }
}

void RasterRenderer::ArbitraryTransformMask(RasterImageMaskSource source, void* data, int32_t w, int32_t h,
                                            const double m[6], bool glyphMode) {
  const RasterImageTransform t(m, glyphMode);
  RasterClip* clip = state_->GetClip();
  RasterClipResult result = clip->TestRect(t.XMin(), t.YMin(), t.XMax() - 1, t.YMax() - 1);
  lastClipResult = result;
  if (result == kClipAllOutside || w <= 0 || h <= 0) return;
  const DrawBox drawable = DrawableBox();
  int32_t box[4];
  RasterScaleWindow window;
  if (!t.VisibleBox(drawable.x0, drawable.y0, drawable.x1, drawable.y1, box, &window)) return;
  std::unique_ptr<RasterBitmap> scaled = ScaleMask(source, data, w, h, t.ScaledWidth(), t.ScaledHeight(), window);
  if (!scaled) return;
  const uint8_t* bytes = scaled->GetData();
  const int64_t stride = scaled->GetRowSize();
  auto shapeAt = [&](int32_t x, int32_t y) {
    int32_t xx, yy;
    t.ScaledPixel(x, y, &xx, &yy);
    xx = std::clamp(xx - window.x0, 0, window.Width() - 1);
    yy = std::clamp(yy - window.y0, 0, window.Height() - 1);
    return bytes[yy * stride + xx];
  };

  RasterPipe pipe;
  PipeInit(&pipe, box[0], box[1], state_->GetFillPattern(), nullptr, RasterAlphaByte(state_->fillAlpha), true,
           false);
  const RasterPipeStep run = pipe.run;
  if (vectorAntialias_) aaBufferRow = -1;
  bool narrow = false;
  t.ForEachSpan(box[0], box[1], box[2], box[3], &narrow, [&](int32_t xa, int32_t xb, int32_t y) {
    if (narrow) result = kClipPartial;
    const RasterClipResult rowResult = result == kClipAllInside ? kClipAllInside : clip->TestSpan(xa, xb - 1, y);
    if (rowResult == kClipAllOutside) return;
    if (rowResult == kClipAllInside) {
      PipeSetPosition(&pipe, xa, y);
      int32_t first = -1, last = -1;
      for (int32_t x = xa; x < xb; ++x) {
        const uint8_t v = shapeAt(x, y);
        if (!v) {
          PipeAdvance(&pipe);
          continue;
        }
        pipe.shape = v;
        (this->*run)(&pipe);
        if (first < 0) first = x;
        last = x;
      }
      if (first >= 0) {
        ExtendModifiedX(first);
        ExtendModifiedX(last);
        ExtendModifiedY(y);
      }
      return;
    }
    for (int32_t x = xa; x < xb; ++x) {
      const uint8_t v = shapeAt(x, y);
      if (!v) continue;
      pipe.shape = v;
      if (vectorAntialias_) {
        DrawAntiAliasedPixel(&pipe, x, y);
      } else if (clip->Contains(x, y)) {
        PipeSetPosition(&pipe, x, y);
        (this->*run)(&pipe);
        ExtendModifiedX(x);
        ExtendModifiedY(y);
      }
    }
  });
  if (narrow) lastClipResult = kClipPartial;
}
