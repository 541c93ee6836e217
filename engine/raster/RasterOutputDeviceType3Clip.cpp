// Type 3 text in the clipping render modes: what each glyph paints (its procedure's drawing, or its kept
// coverage) is caught on a canvas where only alpha counts, and becomes spans of the text clip, which the
// outlines of the other fonts' glyphs in the same text object join when the text object ends.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/content/PdfGraphicsState.h"
#include "engine/raster/RasterEdgeList.h"
#include "engine/raster/RasterOutputDevice.h"

int64_t RasterOutputDevice::Type3CanvasPixelsInUse() const {
  auto pixels = [](const RasterType3Clip* clip) {
    return clip && clip->canvas ? int64_t{clip->canvas->GetWidth()} * clip->canvas->GetHeight() : 0;
  };
  int64_t total = pixels(type3Clip_.get());
  for (const RasterType3GlyphFrame* f = type3GlyphStack_.get(); f; f = f->next.get()) {
    total += pixels(f->outerType3Clip.get());
  }
  return total;
}

void RasterOutputDevice::NoteType3ClipBound(const char* reason) {
  if (type3ClipNoticed_) return;
  type3ClipNoticed_ = true;
  pageNotices_.push_back(std::string("Type 3 text used as a clip ") + reason +
                         "; the rest of its glyphs clip nothing.");
  if (printNotices_) std::fprintf(stderr, "Page %d: %s\n", pageNumber_, pageNotices_.back().c_str());
}

RasterType3Clip* RasterOutputDevice::Type3ClipForText() {
  if (type3Clip_) return type3Clip_->target == renderer_ ? type3Clip_.get() : nullptr;
  auto clip = std::make_unique<RasterType3Clip>();
  const RasterClip* rect = renderer_->GetClip();
  const int32_t width = bitmap_->GetWidth(), height = bitmap_->GetHeight();
  clip->target = renderer_;
  clip->antiAlias = rect->IsAntiAlias();
  clip->rows = static_cast<int32_t>(std::min<int64_t>(int64_t{height} * (clip->antiAlias ? 4 : 1), INT32_MAX));
  clip->spans = std::make_unique<RasterSpanCollector>(clip->rows, type3ClipSpanLimit_);
  // Nothing outside the clip's rectangle can show, so the canvas covers only that.
  const int32_t x0 = std::max(rect->GetXMinI(), 0), y0 = std::max(rect->GetYMinI(), 0);
  const int32_t x1 = std::min(rect->GetXMaxI(), width - 1), y1 = std::min(rect->GetYMaxI(), height - 1);
  if (x0 <= x1 && y0 <= y1) {
    const int32_t w = x1 - x0 + 1, h = y1 - y0 + 1;
    const int64_t pixels = int64_t{w} * h;
    const int64_t pagePixels = pageBitmap_ ? int64_t{pageBitmap_->GetWidth()} * pageBitmap_->GetHeight() : 0;
    if (type3CanvasSpare_ && type3CanvasSpare_->GetWidth() == w && type3CanvasSpare_->GetHeight() == h) {
      clip->canvas = std::move(type3CanvasSpare_);
    } else if (Type3CanvasPixelsInUse() + pixels > kGroupPixelBudget + 2 * pagePixels) {
      // Text clips inside glyph procedures nest: their canvases share a bound, as groups do.
      NoteType3ClipBound("nests too deeply for its canvases");
    } else if ((type3CanvasWork_ += pixels) > std::max(kPatternWorkFloor, kPatternWorkPerPagePixel * pagePixels)) {
      // Text objects under ever other clips would each clear a canvas of their own.
      NoteType3ClipBound("needs too many canvases");
    } else {
      clip->canvas = std::make_unique<RasterBitmap>(w, h, 1, kMono8, true, true);
      std::memset(clip->canvas->GetAlphaPlane(), 0, static_cast<size_t>(pixels));
    }
    clip->canvasX = x0;
    clip->canvasY = y0;
  }
  type3Clip_ = std::move(clip);
  return type3Clip_.get();
}

std::unique_ptr<RasterRenderer> RasterOutputDevice::BeginType3Capture(PdfGraphicsState* state,
                                                                      RasterType3CaptureSaved* saved) {
  RasterType3Clip* clip = type3Clip_.get();
  std::unique_ptr<RasterRenderer> capture = NewSwappedRenderer(clip->canvas.get(), clip->antiAlias, state);
  saved->bitmap = bitmap_;
  saved->renderer = renderer_;
  saved->format = pixelFormat_;
  bitmap_ = clip->canvas.get();
  renderer_ = capture.get();
  // Images and colours are made for the canvas's format; only their alpha is read.
  pixelFormat_ = kMono8;
  state->ShiftTransform(-clip->canvasX, -clip->canvasY);
  UpdateTransform(state, 0, 0, 0, 0, 0, 0);
  return capture;
}

void RasterOutputDevice::EndType3Capture(PdfGraphicsState* state, RasterRenderer* capture,
                                         const RasterType3CaptureSaved& saved) {
  RasterType3Clip* clip = type3Clip_.get();
  RasterBitmap* canvas = clip->canvas.get();
  // What the glyph painted, as spans; the canvas is cleared behind it for the next glyph.
  int32_t x0, y0, x1, y1;
  capture->GetModifiedRegion(&x0, &y0, &x1, &y1);
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, canvas->GetWidth() - 1);
  y1 = std::min(y1, canvas->GetHeight() - 1);
  uint8_t* alpha = canvas->GetAlphaPlane();
  const uint8_t* gamma = capture->GetAntiAliasGamma();
  for (int32_t y = y0; x0 <= x1 && y <= y1; ++y) {
    uint8_t* row = alpha + int64_t{y} * canvas->GetWidth() + x0;
    if (!clip->spans->AddCoverageRow(row, clip->canvasX + x0, x1 - x0 + 1, clip->canvasY + y, clip->antiAlias, gamma)) {
      NoteType3ClipBound("holds too many glyph shapes");
    }
    std::memset(row, 0, static_cast<size_t>(x1 - x0 + 1));
  }
  bitmap_ = saved.bitmap;
  renderer_ = saved.renderer;
  pixelFormat_ = saved.format;
  state->ShiftTransform(clip->canvasX, clip->canvasY);
  UpdateTransform(state, 0, 0, 0, 0, 0, 0);
}

void RasterOutputDevice::ClipToType3Text() {
  const std::unique_ptr<RasterType3Clip> clip = std::move(type3Clip_);
  const std::unique_ptr<RasterPath> path = std::move(textClipPath_);
  if (clip->target != renderer_) {
    // The text object ended on another rasteriser than it began (a malformed page): its outlines still clip.
    if (path) renderer_->ClipToPath(*path, false);
    return;
  }
  RasterSpanCollector* spans = clip->spans.get();
  if (path && !spans->IsFull()) {
    // The outlines of the other fonts' glyphs, as the spans a clip path of them would keep.
    const RasterState* rs = renderer_->GetState();
    RasterEdgeList list(*path, rs->transform, rs->flatness, true);
    if (clip->antiAlias) list.ScaleForAntiAlias();
    RasterEdgeScanner scanner(&list, false, 0, clip->rows - 1);
    if (!spans->AddScanner(&scanner, 0, clip->rows - 1)) NoteType3ClipBound("holds too many glyph shapes");
  }
  renderer_->GetClip()->ClipToSpans(spans->Finish());
  // Every glyph's shape was cleared off the canvas: the next text clip of its size can take it as it is.
  if (clip->canvas) type3CanvasSpare_ = std::move(clip->canvas);
}
