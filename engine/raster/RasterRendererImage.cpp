// Images: gray or colour pictures, optionally with alpha, painted under the fill alpha. Upright and flipped
// images are scaled and copied, the part wholly inside the clip rectangle without tests; other transforms
// map every covered device pixel back into the scaled image.
#include <algorithm>
#include <cstring>

#include "engine/raster/RasterImageTransform.h"
#include "engine/raster/RasterPipe.h"
#include "engine/raster/RasterRenderer.h"

namespace {

bool SourceSuitsBitmap(RasterPixelFormat bitmap, RasterPixelFormat source) {
  switch (bitmap) {
    case kMono1:
    case kMono8:
      return source == kMono8;
    case kRgb8:
      return source == kRgb8;
    case kBgr8:
      return source == kBgr8;
  }
  return false;
}

// Copies one scaled pixel (1 or 3 bytes, in the pipe's order) into the pipe's colour.
inline void LoadPixel(uint8_t* color, const uint8_t* p, int32_t comps) {
  color[0] = p[0];
  if (comps == 3) {
    color[1] = p[1];
    color[2] = p[2];
  }
}

}  // namespace

RasterError RasterRenderer::DrawImage(RasterImageSource source, void* data, RasterPixelFormat sourceFormat,
                                      bool hasAlpha, int32_t w, int32_t h, const double m[6]) {
  if (!SourceSuitsBitmap(bitmap_->GetFormat(), sourceFormat)) return kRasterModeMismatch;
  if (!RasterImageTransform::IsDrawable(m)) return kRasterSingularMatrix;
  if (w <= 0 || h <= 0) return kRasterOk;
  const int32_t comps = RasterComponentCount(sourceFormat);
  RasterUprightView view;
  if (!ViewUpright(m, false, &view)) {
    ArbitraryTransformImage(source, data, comps, hasAlpha, w, h, m);
    return kRasterOk;
  }
  if (view.clip == kClipAllOutside) return kRasterOk;
  int32_t backed = 0;
  std::unique_ptr<RasterBitmap> scaled =
      ScaleImage(source, data, comps, hasAlpha, w, h, view.scaledW, view.scaledH, view.window, &backed);
  // Rows the data never delivered (a decode that failed or was refused) are left undrawn, not painted black.
  if (!scaled || backed == 0) return kRasterOk;
  const int32_t wh = view.window.Height();
  if (view.flipped) FlipRowsVertically(scaled.get(), view.window.Width(), wh, comps);
  BlitImage(*scaled, hasAlpha, view.x0, view.y0, view.clip, view.flipped ? wh - backed : 0,
            view.flipped ? wh : backed);
  return kRasterOk;
}

void RasterRenderer::BlitImage(const RasterBitmap& image, bool hasAlpha, int32_t x, int32_t y,
                               RasterClipResult clipResult, int32_t rowBegin, int32_t rowEnd) {
  const int32_t w = image.GetWidth(), h = rowEnd;
  const int32_t comps = RasterComponentCount(image.GetFormat());
  RasterClip* clip = state_->GetClip();

  // The region [x0, x1) x [y0, y1) of the image that lies wholly inside the clip.
  int32_t x0 = 0, y0 = rowBegin, x1 = w, y1 = h;
  if (clipResult != kClipAllInside) {
    if (clip->HasShapes()) {
      x0 = x1 = w;
      y0 = y1 = h;
    } else {
      x0 = std::max(RasterCeilToInt(clip->GetXMin()) - x, 0);
      y0 = std::max(RasterCeilToInt(clip->GetYMin()) - y, rowBegin);
      x1 = std::max(std::min(RasterFloorToInt(clip->GetXMax()) - x, w), x0);
      y1 = std::max(std::min(RasterFloorToInt(clip->GetYMax()) - y, h), y0);
    }
  }

  if (x0 < w && y0 < h && x0 < x1 && y0 < y1) {
    uint8_t color[3] = {0, 0, 0};
    RasterPipe pipe;
    PipeInit(&pipe, x + x0, y + y0, nullptr, color, RasterAlphaByte(state_->fillAlpha), hasAlpha, false);
    const RasterPipeStep run = pipe.run;
    const int64_t stride = image.GetRowSize();
    for (int32_t r = y0; r < y1; ++r) {
      PipeSetPosition(&pipe, x + x0, y + r);
      const uint8_t* p = image.GetData() + r * stride + static_cast<int64_t>(x0) * comps;
      const uint8_t* a = hasAlpha ? image.GetAlphaPlane() + static_cast<int64_t>(r) * w + x0 : nullptr;
      for (int32_t c = x0; c < x1; ++c, p += comps) {
        LoadPixel(color, p, comps);
        if (a) pipe.shape = *a++;
        (this->*run)(&pipe);
      }
    }
    ExtendModifiedRect(x + x0, y + y0, x + x1 - 1, y + y1 - 1);
  }

  // The margins, tested pixel by pixel.
  if (y0 > rowBegin) BlitImageClipped(image, hasAlpha, 0, rowBegin, x, y + rowBegin, w, y0 - rowBegin);
  if (y1 < h) BlitImageClipped(image, hasAlpha, 0, y1, x, y + y1, w, h - y1);
  if (x0 > 0 && y0 < y1) BlitImageClipped(image, hasAlpha, 0, y0, x, y + y0, x0, y1 - y0);
  if (x1 < w && y0 < y1) BlitImageClipped(image, hasAlpha, x1, y0, x + x1, y + y0, w - x1, y1 - y0);
}

void RasterRenderer::BlitImageClipped(const RasterBitmap& image, bool hasAlpha, int32_t sx, int32_t sy, int32_t dx,
                                      int32_t dy, int32_t w, int32_t h) {
  const int32_t comps = RasterComponentCount(image.GetFormat());
  const int64_t stride = image.GetRowSize();
  const int32_t imageW = image.GetWidth();
  RasterClip* clip = state_->GetClip();
  uint8_t color[3] = {0, 0, 0};
  RasterPipe pipe;
  const bool aa = vectorAntialias_;
  PipeInit(&pipe, dx, dy, nullptr, color, RasterAlphaByte(state_->fillAlpha), aa || hasAlpha, false);
  const RasterPipeStep run = pipe.run;
  if (aa) aaBufferRow = -1;
  for (int32_t r = 0; r < h; ++r) {
    const int32_t py = dy + r;
    const uint8_t* p = image.GetData() + static_cast<int64_t>(sy + r) * stride + static_cast<int64_t>(sx) * comps;
    const uint8_t* a = hasAlpha ? image.GetAlphaPlane() + static_cast<int64_t>(sy + r) * imageW + sx : nullptr;
    if (aa) {
      for (int32_t c = 0; c < w; ++c) {
        LoadPixel(color, p + static_cast<int64_t>(c) * comps, comps);
        pipe.shape = a ? a[c] : 255;
        DrawAntiAliasedPixel(&pipe, dx + c, py);
      }
      continue;
    }
    // Without anti-aliasing a row wholly inside the clip needs no test per pixel.
    const RasterClipResult rowResult = clip->TestSpan(dx, dx + w - 1, py);
    if (rowResult == kClipAllOutside) continue;
    PipeSetPosition(&pipe, dx, py);
    int32_t first = -1, last = -1;
    for (int32_t c = 0; c < w; ++c) {
      if (rowResult != kClipAllInside && !clip->Contains(dx + c, py)) {
        PipeAdvance(&pipe);
        continue;
      }
      LoadPixel(color, p + static_cast<int64_t>(c) * comps, comps);
      if (a) pipe.shape = a[c];
      (this->*run)(&pipe);
      if (first < 0) first = c;
      last = c;
    }
    if (first >= 0) ExtendModifiedSpan(dx + first, dx + last, py);
  }
}

void RasterRenderer::ArbitraryTransformImage(RasterImageSource source, void* data, int32_t components,
                                             bool hasAlpha, int32_t w, int32_t h, const double m[6]) {
  const RasterImageTransform t(m, false);
  RasterMappedPicture mapped;
  mapped.t = &t;
  mapped.comps = components;
  RasterClipResult result;
  int32_t box[4];
  if (!MappedPictureBounds(t, &result, box, &mapped.window)) return;
  int32_t backed = 0;
  std::unique_ptr<RasterBitmap> scaled = ScaleImage(source, data, components, hasAlpha, w, h, t.ScaledWidth(),
                                                    t.ScaledHeight(), mapped.window, &backed);
  if (!scaled || backed == 0) return;
  mapped.scaled = scaled.get();
  // Rows the data never delivered get no shape: they are left undrawn.
  const bool partial = backed < mapped.window.Height();
  mapped.backedRows = backed;
  // Anti-aliased clip edges scale the shape, so the pipe takes one whenever the clip is not all around.
  const bool clipped = result != kClipAllInside || t.IsNarrow();
  RasterPipe pipe;
  PipeInit(&pipe, box[0], box[1], nullptr, mapped.color, RasterAlphaByte(state_->fillAlpha),
           hasAlpha || partial || (vectorAntialias_ && clipped), false);
  DrawMappedPicture(t, box, result, &pipe,
                    partial ? RasterMappedPicture::BackedImageShape : RasterMappedPicture::ImageShape, &mapped);
}
