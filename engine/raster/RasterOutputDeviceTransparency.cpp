// Transparency groups and soft masks: each group is drawn into a bitmap of its own, cut to the group's
// device box and the clip, and then either composited onto what lies below or turned into a soft mask.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/content/PdfBoxBounds.h"
#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfFunction.h"
#include "engine/content/PdfGraphicsState.h"
#include "engine/raster/RasterOutputDevice.h"
#include "engine/raster/RasterPipe.h"

namespace {

// floor(v) limited to 0..limit - 1 (NaN gives 0).
int32_t FloorInto(double v, int32_t limit) {
  if (!(v > 0)) return 0;
  if (v >= limit) return limit - 1;
  return static_cast<int32_t>(std::floor(v));
}

// ceil(v) limited to -1..limit (NaN gives limit, so that a broken box covers the bitmap).
int64_t CeilInto(double v, int32_t limit) {
  if (!(v < limit)) return limit;
  if (v < -1) return -1;
  return static_cast<int64_t>(std::ceil(v));
}

// The pixel format of a soft-mask group drawn in its own colour space: gray and RGB spaces get theirs.
RasterPixelFormat SoftMaskGroupFormat(PdfColorSpace* space, RasterPixelFormat current) {
  switch (space->Mode()) {
    case PdfColorSpaceMode::kDeviceGray:
    case PdfColorSpaceMode::kCalGray:
      return kMono8;
    case PdfColorSpaceMode::kDeviceRgb:
    case PdfColorSpaceMode::kCalRgb:
      return kRgb8;
    case PdfColorSpaceMode::kIccBased:
      if (space->ComponentCount() == 1) return kMono8;
      if (space->ComponentCount() == 3) return kRgb8;
      return current;
    default:
      return current;
  }
}

uint8_t ComponentByte(PdfColorComponent c) {
  return static_cast<uint8_t>((static_cast<int64_t>(ClampColorComponent(c)) * 255 + 0x8000) >> 16);
}

// The transfer function sampled at the 256 mask levels.
void BuildTransferTable(PdfFunction* transfer, uint8_t table[256]) {
  for (int32_t i = 0; i < 256; ++i) {
    if (!transfer) {
      table[i] = static_cast<uint8_t>(i);
      continue;
    }
    double in[kPdfMaxFunctionArity] = {i / 255.0};
    double out[kPdfMaxFunctionArity] = {};
    transfer->Evaluate(in, out);
    const double v = out[0] > 0 ? (out[0] < 1 ? out[0] : 1.0) : 0.0;  // NaN gives 0
    table[i] = static_cast<uint8_t>(static_cast<int32_t>(v * 255 + 0.5));
  }
}

}  // namespace

int64_t RasterOutputDevice::GroupPixelsInUse() const {
  int64_t pixels = 0;
  for (const RasterTransparencyGroup* g = groupStack_.get(); g; g = g->next.get()) {
    if (g->groupBitmap) pixels += int64_t{g->groupBitmap->GetWidth()} * g->groupBitmap->GetHeight();
  }
  return pixels;
}

void RasterOutputDevice::BeginTransparencyGroup(PdfGraphicsState* state, const double bbox[4],
                                                PdfColorSpace* blendingColorSpace, bool isolated, bool,
                                                bool forSoftMask) {
  ChargeCellWork(kCellOperationWork);
  // The box's corners in device space, cut to the clip's rectangle: nothing outside it can show.
  const double* m = state->ctm;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  TransformedBoxBounds(m, bbox, &xMin, &yMin, &xMax, &yMax);
  // The clip's near corner, where a group that keeps its own corner is drawn from.
  double nearX = 0, nearY = 0;
  if (const RasterClip* clip = renderer_->GetClip(); clip && !clip->IsEmpty()) {
    // In a pattern tile the group keeps its own corner whatever part of the tile is drawn: its content is
    // placed through a transform shifted by that corner, and a different shift can move an edge by the last
    // bit, so a tile drawn part by part would differ from one drawn at once. Its content is still drawn only
    // from the clip's corner on.
    nearX = clip->GetXMin();
    nearY = clip->GetYMin();
    if (!drawingTilePart_) {
      xMin = std::max(xMin, clip->GetXMin());
      yMin = std::max(yMin, clip->GetYMin());
    }
    xMax = std::min(xMax, clip->GetXMax());
    yMax = std::min(yMax, clip->GetYMax());
  }
  const int32_t width = bitmap_->GetWidth(), height = bitmap_->GetHeight();
  const int32_t tx = FloorInto(xMin, width), ty = FloorInto(yMin, height);
  const int32_t w = static_cast<int32_t>(std::clamp<int64_t>(CeilInto(xMax, width) - tx + 1, 1, width - tx));
  const int32_t h = static_cast<int32_t>(std::clamp<int64_t>(CeilInto(yMax, height) - ty + 1, 1, height - ty));

  auto group = std::make_unique<RasterTransparencyGroup>();
  group->tx = tx;
  group->ty = ty;
  group->blendingColorSpace = blendingColorSpace;
  group->isolated = isolated;
  group->savedBitmap = bitmap_;
  group->savedRenderer = renderer_;
  group->savedFormat = pixelFormat_;

  int32_t depth = 0;
  for (const RasterTransparencyGroup* g = groupStack_.get(); g; g = g->next.get()) ++depth;
  const int64_t pagePixels = pageBitmap_ ? int64_t{pageBitmap_->GetWidth()} * pageBitmap_->GetHeight() : 0;
  const bool overLimit =
      depth >= kMaxGroupDepth || GroupPixelsInUse() + int64_t{w} * h > kGroupPixelBudget + 2 * pagePixels;
  if (overLimit) {
    // Beyond the bounds an ordinary group is drawn straight onto the current bitmap; a soft mask's content
    // goes to a one-pixel sink and the mask is dropped, so that no mask shape lands on the page.
    group->overLimit = true;
    if (forSoftMask) {
      group->groupBitmap = std::make_unique<RasterBitmap>(1, 1, rowPad_, pixelFormat_, true, bitmapTopDown_);
      group->groupRenderer = NewSwappedRenderer(group->groupBitmap.get(), false, state);
      group->tx = group->ty = 0;
    }
  } else {
    RasterPixelFormat format = pixelFormat_;
    if (forSoftMask && isolated && blendingColorSpace) format = SoftMaskGroupFormat(blendingColorSpace, format);
    group->groupBitmap = std::make_unique<RasterBitmap>(w, h, rowPad_, format, true, bitmapTopDown_);
    group->groupRenderer = NewSwappedRenderer(group->groupBitmap.get(), vectorAntialias_, state);
    if (drawingTilePart_ && (nearX > tx || nearY > ty)) {
      group->groupRenderer->GetClip()->ClipToRect(std::max(0.0, std::floor(nearX) - tx),
                                                  std::max(0.0, std::floor(nearY) - ty), w, h);
    }
    if (isolated || format != bitmap_->GetFormat()) {
      const uint8_t clear[3] = {0, 0, 0};
      group->groupRenderer->Clear(clear, 0);
    } else {
      // The group starts from the backdrop's colours, fully transparent; the pipe reads the backdrop's
      // alpha from the enclosing bitmap.
      group->groupRenderer->BlitTransparent(bitmap_, tx, ty, 0, 0, w, h);
      group->groupRenderer->SetNonIsolatedGroup(bitmap_, tx, ty);
    }
    pixelFormat_ = format;
  }
  if (group->groupRenderer) {
    bitmap_ = group->groupBitmap.get();
    renderer_ = group->groupRenderer.get();
    state->ShiftTransform(-group->tx, -group->ty);
    UpdateTransform(state, 0, 0, 0, 0, 0, 0);
    // A mask made while a glyph is kept as coverage starts from the state's colours, as anywhere else, not
    // from the coverage the glyph is drawn in.
    if (forSoftMask && type3GlyphStack_ && type3GlyphStack_->glyphRenderer) {
      UpdateFillColor(state);
      UpdateStrokeColor(state);
    }
  }
  group->next = std::move(groupStack_);
  groupStack_ = std::move(group);
}

void RasterOutputDevice::EndTransparencyGroup(PdfGraphicsState* state) {
  // Groups above the innermost open one were ended but never painted (their drawing was cut short): they go.
  while (groupStack_ && !groupStack_->groupRenderer && groupStack_->groupBitmap) {
    groupStack_ = std::move(groupStack_->next);
  }
  RasterTransparencyGroup* group = groupStack_.get();
  if (!group || !group->groupRenderer) return;
  bitmap_ = group->savedBitmap;
  renderer_ = group->savedRenderer;
  pixelFormat_ = group->savedFormat;
  group->groupRenderer.reset();
  if (state) {
    state->ShiftTransform(group->tx, group->ty);
    UpdateTransform(state, 0, 0, 0, 0, 0, 0);
  }
}

std::unique_ptr<RasterTransparencyGroup> RasterOutputDevice::PopGroup(PdfGraphicsState* state) {
  if (!groupStack_) return nullptr;
  if (groupStack_->groupRenderer) EndTransparencyGroup(state);
  std::unique_ptr<RasterTransparencyGroup> group = std::move(groupStack_);
  groupStack_ = std::move(group->next);
  if (!group->groupBitmap || group->overLimit) return nullptr;
  return group;
}

void RasterOutputDevice::PaintTransparencyGroup(PdfGraphicsState* state, const double[4]) {
  std::unique_ptr<RasterTransparencyGroup> group = PopGroup(state);
  if (!group) return;
  RasterBitmap* source = group->groupBitmap.get();
  if (group->tx < bitmap_->GetWidth() && group->ty < bitmap_->GetHeight()) {
    renderer_->Composite(source, 0, 0, group->tx, group->ty, source->GetWidth(), source->GetHeight(), false,
                         !group->isolated);
  }
}

void RasterOutputDevice::SetSoftMask(PdfGraphicsState* state, const double[4], bool alpha,
                                     PdfFunction* transferFunction, PdfColor* backdropColor) {
  std::unique_ptr<RasterTransparencyGroup> group = PopGroup(state);
  if (!group) return;
  RasterBitmap* source = group->groupBitmap.get();
  const RasterPixelFormat format = source->GetFormat();
  const bool color = format == kRgb8 || format == kBgr8;
  if (!alpha && format != kMono1) {
    // A luminosity mask sees the group flattened onto its backdrop colour (black unless the group says).
    uint8_t backdrop[3] = {0, 0, 0};
    if (group->blendingColorSpace && backdropColor) {
      if (color) {
        PdfColorComponent rgb[3];
        group->blendingColorSpace->ToRgb(backdropColor, rgb);
        for (int32_t i = 0; i < 3; ++i) backdrop[i] = ComponentByte(rgb[i]);
      } else {
        PdfColorComponent gray;
        group->blendingColorSpace->ToGray(backdropColor, &gray);
        backdrop[0] = ComponentByte(gray);
      }
    }
    RasterRenderer flatten(source, vectorAntialias_, *renderer_->GetHalftone());
    flatten.CompositeBackground(backdrop);
  }

  // The mask is 0 outside the group's rectangle: a reused plane needs only that rectangle written.
  const int32_t width = bitmap_->GetWidth(), height = bitmap_->GetHeight();
  const int32_t tx = group->tx, ty = group->ty;
  RasterPixelRect rect;
  if (tx < width && ty < height) {
    rect = {tx, ty, tx + std::min(source->GetWidth(), width - tx) - 1,
            ty + std::min(source->GetHeight(), height - ty) - 1};
  }
  std::shared_ptr<RasterBitmap> mask = maskPlanes_.Acquire(width, height, rect);
  uint8_t transfer[256];
  BuildTransferTable(transferFunction, transfer);
  if (!rect.IsEmpty()) {
    const int32_t w = rect.xMax - tx + 1, h = rect.yMax - ty + 1;
    const uint8_t* alphaPlane = source->GetAlphaPlane();
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* out = mask->GetData() + static_cast<int64_t>(ty + y) * mask->GetRowSize() + tx;
      if (alpha) {
        if (alphaPlane) {
          const uint8_t* a = alphaPlane + static_cast<int64_t>(y) * source->GetWidth();
          for (int32_t x = 0; x < w; ++x) out[x] = transfer[a[x]];
        } else {
          std::memset(out, transfer[255], static_cast<size_t>(w));
        }
        continue;
      }
      const uint8_t* row = source->GetData() + static_cast<int64_t>(y) * source->GetRowSize();
      switch (format) {
        case kRgb8:
        case kBgr8: {
          const int32_t r = format == kRgb8 ? 0 : 2, b = 2 - r;
          for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + 3 * x;
            out[x] = transfer[(30 * p[r] + 59 * p[1] + 11 * p[b] + 50) / 100];
          }
          break;
        }
        case kMono8:
          for (int32_t x = 0; x < w; ++x) out[x] = transfer[row[x]];
          break;
        case kMono1:
          for (int32_t x = 0; x < w; ++x) out[x] = transfer[(row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0];
          break;
      }
    }
  }
  renderer_->SetSharedSoftMask(std::move(mask));
}

void RasterOutputDevice::ClearSoftMask(PdfGraphicsState*) { renderer_->SetSoftMask(nullptr); }
