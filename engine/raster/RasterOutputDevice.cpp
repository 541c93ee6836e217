// Construction, document and page life cycle and graphics-state updates of the raster output device.
#include "engine/raster/RasterOutputDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfFunction.h"
#include "engine/content/PdfGraphicsState.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/document/PdfPage.h"
#include "engine/document/PdfPageAttributes.h"
#include "engine/raster/RasterBlend.h"

namespace {

// The engine settings the device reads, with their defaults when no settings object exists (a device used
// outside a page renderer, as in tests).
struct DeviceSettings {
  bool fontEngine = true;
  bool hintingOff = false;
  bool glyphAntialias = true;
  bool vectorAntialias = true;
  bool strokeAdjust = true;
  double minimumStrokeWidth = 0.0;
  int32_t halftoneType = kHalftoneAutomatic;
  int32_t halftoneSize = -1;
  int32_t halftoneDotRadius = -1;
  double halftoneGamma = 1.0;
  double halftoneBlack = 0.0;
  double halftoneWhite = 1.0;

  DeviceSettings() {
    PdfGlobalSettings* s = PdfGlobalSettings::Current();
    if (!s) return;
    fontEngine = s->IsFontEngineEnabled();
    hintingOff = s->IsHintingDisabled();
    glyphAntialias = s->IsGlyphAntialiasEnabled();
    vectorAntialias = s->IsVectorAntialiasEnabled();
    strokeAdjust = s->IsStrokeAdjustEnabled();
    minimumStrokeWidth = s->GetMinimumStrokeWidth();
    halftoneType = s->GetHalftoneType();
    halftoneSize = s->GetHalftoneSize();
    halftoneDotRadius = s->GetHalftoneDotRadius();
    halftoneGamma = s->GetHalftoneGamma();
    halftoneBlack = s->GetHalftoneBlackThreshold();
    halftoneWhite = s->GetHalftoneWhiteThreshold();
  }
};

// A 16.16 component as a colour byte: (c x 255 + 0x8000) >> 16, inverted first with reverse video. Values
// outside 0..1 are limited to it.
uint8_t ColorByte(int32_t c, bool reverseVideo) {
  int64_t v = c < 0 ? 0 : (c > kPdfColorOne ? kPdfColorOne : c);
  if (reverseVideo) v = kPdfColorOne - v;
  return static_cast<uint8_t>((v * 255 + 0x8000) >> 16);
}

// A page dimension in device pixels as an int: rounded by adding 0.5 and truncating, at least 1, and
// limited to the int range before the conversion (NaN gives 1).
int32_t PageDimension(double pixels) {
  const double v = pixels + 0.5;
  if (!(v >= 1.0)) return 1;
  if (v >= 2147483647.0) return 2147483647;
  return static_cast<int32_t>(v);
}

// One transfer function's table: entry i = f(i / 255) x 255 rounded, limited to a byte.
void TransferTable(PdfFunction* f, uint8_t table[256]) {
  double in[kPdfMaxFunctionArity] = {};
  double out[kPdfMaxFunctionArity] = {};
  for (int32_t i = 0; i < 256; ++i) {
    in[0] = i / 255.0;
    f->Evaluate(in, out);
    const double v = out[0] * 255.0 + 0.5;
    table[i] = !(v > 0) ? 0 : (v >= 255.0 ? 255 : static_cast<uint8_t>(v));
  }
}

bool IsOneToOne(const PdfFunction* f) { return f && f->m == 1 && f->n == 1; }

}  // namespace

RasterOutputDevice::RasterOutputDevice(RasterPixelFormat pixelFormat, int32_t rowPad, bool reverseVideo,
                                       const uint8_t paperColor[3], bool bitmapTopDown, bool allowAntialias)
    : pixelFormat_(pixelFormat),
      rowPad_(rowPad),
      bitmapTopDown_(bitmapTopDown),
      allowAntialias_(allowAntialias),
      reverseVideo_(reverseVideo),
      paperColor_{paperColor[0], paperColor[1], paperColor[2]} {
  const DeviceSettings settings;
  vectorAntialias_ = allowAntialias && settings.vectorAntialias && pixelFormat != kMono1;
  SetupHalftoneSettings(72, 72);
  pageBitmap_ = NewPageBitmap(1, 1);
  pageRenderer_ = NewPageRenderer();
  bitmap_ = pageBitmap_.get();
  renderer_ = pageRenderer_.get();
  renderer_->Clear(paperColor_, 0);
}

// The frames refer to the page bitmap and rasteriser; they go first.
RasterOutputDevice::~RasterOutputDevice() { AbandonPage(); }

std::unique_ptr<RasterBitmap> RasterOutputDevice::NewPageBitmap(int32_t width, int32_t height) {
  const bool withAlpha = pixelFormat_ != kMono1;
  pageBitmapInFileOrder_ = pageRowsInFileOrder_;
  if (pageRowsInFileOrder_) return std::make_unique<RasterBitmap>(width, height, 4, pixelFormat_, withAlpha, false);
  return std::make_unique<RasterBitmap>(width, height, rowPad_, pixelFormat_, withAlpha, bitmapTopDown_);
}

std::unique_ptr<RasterRenderer> RasterOutputDevice::NewPageRenderer() {
  auto renderer = std::make_unique<RasterRenderer>(pageBitmap_.get(), vectorAntialias_, &halftoneSettings_);
  renderer->minLineWidth = DeviceSettings().minimumStrokeWidth;
  return renderer;
}

void RasterOutputDevice::StartDocument(PdfXrefTable* xref) {
  xref_ = xref;
  font_ = nullptr;  // it belonged to the engine that is replaced
  needFontUpdate_ = true;
  const DeviceSettings settings;
  fontEngine_.reset();
  fontEngine_ = std::make_unique<RasterFontEngine>(
      settings.fontEngine, settings.hintingOff, allowAntialias_ && settings.glyphAntialias && pixelFormat_ != kMono1);
  for (auto& cache : type3Caches_) cache.reset();
  type3CacheCount_ = 0;
  keptTiles_.clear();
}

void RasterOutputDevice::SetupHalftoneSettings(double hDPI, double vDPI) {
  const DeviceSettings s;
  RasterHalftoneSettings h;
  h.size = s.halftoneSize;
  h.dotRadius = s.halftoneDotRadius;
  h.gamma = s.halftoneGamma;
  h.blackThreshold = s.halftoneBlack;
  h.whiteThreshold = s.halftoneWhite;
  int32_t autoSize = 4;
  int32_t autoRadius = -1;  // -1: keep the setting
  switch (s.halftoneType) {
    case kHalftoneDispersed:
      h.kind = kDispersed;
      break;
    case kHalftoneClustered:
      h.kind = kClustered;
      autoSize = 10;
      break;
    case kHalftoneStochasticClustered:
      h.kind = kStochasticClustered;
      autoSize = 64;
      autoRadius = 2;
      break;
    default:
      if (hDPI > 299.9 && vDPI > 299.9) {
        h.kind = kStochasticClustered;
        autoSize = 64;
        autoRadius = 2;
      } else {
        h.kind = kDispersed;
      }
      break;
  }
  if (h.size < 0) h.size = autoSize;
  if (h.dotRadius < 0 && autoRadius >= 0) h.dotRadius = autoRadius;
  halftoneSettings_ = h;
}

void RasterOutputDevice::LimitPageSize(double hDPI, double vDPI, int32_t* width, int32_t* height) {
  pageSizeLimited_ = false;
  // The double nearest 1/72, as the page size has always been computed with.
  constexpr double k = 0.013888888888888888;
  const double kx = hDPI * k;
  const double ky = vDPI * k;
  auto limit = [this](double scale, int32_t* size) {
    if (!(scale > 0)) return;
    const double most = scale * kMaxPagePoints;
    // A page at the limit keeps its whole size: its size in pixels was rounded, and compared in points it can
    // lie a hair above the limit.
    if (*size <= PageDimension(most)) return;
    *size = most >= 2147483647.0 ? 2147483647 : (most < 1.0 ? 1 : static_cast<int32_t>(most));
    pageSizeLimited_ = true;
  };
  limit(kx, width);
  limit(ky, height);
}

bool RasterOutputDevice::PageSizeFits(int32_t width, int32_t height) const {
  const int32_t pad = pageRowsInFileOrder_ ? 4 : rowPad_;
  return width <= maxPageWidth_ && height <= maxPageHeight_ && RasterBitmap::Fits(width, height, pad, pixelFormat_);
}

bool RasterOutputDevice::AcceptsPage(PdfPage* page, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop,
                                     int sliceX, int sliceY, int sliceW, int sliceH, bool, PdfAbortCheck, void*) {
  pageTooLarge_ = false;
  if (!page || !page->GetAttributes()) return true;
  // The page's size as the graphics state will give it to BeginPage: its box turned by the page's rotation.
  int64_t rotation = int64_t{rotate} + page->GetAttributes()->GetRotate();
  rotation = ((rotation % 360) + 360) % 360;
  PdfRect box;
  page->MakeDeviceBox(hDPI, vDPI, static_cast<int32_t>(rotation), useMediaBox, IsTopDown(), sliceX, sliceY, sliceW,
                      sliceH, &box, &crop);
  const bool turned = rotation == 90 || rotation == 270;
  int32_t width = PageDimension(hDPI / 72.0 * (turned ? box.y2 - box.y1 : box.x2 - box.x1));
  int32_t height = PageDimension(vDPI / 72.0 * (turned ? box.x2 - box.x1 : box.y2 - box.y1));
  LimitPageSize(hDPI, vDPI, &width, &height);
  if (PageSizeFits(width, height)) return true;
  pageTooLarge_ = true;
  pageFailed_ = true;
  refusedWidth_ = width;
  refusedHeight_ = height;
  return false;
}

void RasterOutputDevice::AbandonPage() {
  // Innermost first: each frame owns the bitmap drawn into while it was open.
  while (type3GlyphStack_) type3GlyphStack_ = std::move(type3GlyphStack_->next);
  while (groupStack_) {
    pixelFormat_ = groupStack_->savedFormat;
    groupStack_ = std::move(groupStack_->next);
  }
  textClipPath_.reset();
  type3Clip_.reset();
  type3ClipNoticed_ = false;
  type3CanvasSpare_.reset();
  type3CanvasWork_ = 0;
  type3WidthSeen_ = false;
  patternDepth_ = 0;
  // Kept tiles hold the page's pattern streams: they go with the page.
  keptTiles_.clear();
  bitmap_ = pageBitmap_.get();
  renderer_ = pageRenderer_.get();
}

void RasterOutputDevice::BeginPage(int pageNumber, PdfGraphicsState* state) {
  AbandonPage();
  pageNotices_.clear();
  undrawnFonts_.clear();
  reducedMasks_.clear();
  int32_t width = 1, height = 1;
  if (state) {
    SetupHalftoneSettings(state->hDPI, state->vDPI);
    width = PageDimension(state->pageWidth);
    height = PageDimension(state->pageHeight);
    LimitPageSize(state->hDPI, state->vDPI, &width, &height);
  } else {
    pageSizeLimited_ = false;
  }
  // A size AcceptsPage let through by a rounding is refused here all the same, as one that could not be had.
  pageTooLarge_ = !PageSizeFits(width, height);
  if (pageTooLarge_) {
    refusedWidth_ = width;
    refusedHeight_ = height;
  }
  // The rasteriser points into the bitmap, so it goes first; the bitmap is kept when the size is unchanged.
  renderer_ = nullptr;
  pageRenderer_.reset();
  pageFailed_ = false;
  bool reused = true;
  try {
    if (pageTooLarge_) throw AllocException();
    if (!pageBitmap_ || pageBitmap_->GetWidth() != width || pageBitmap_->GetHeight() != height ||
        pageBitmapInFileOrder_ != pageRowsInFileOrder_) {
      reused = false;
      bitmap_ = nullptr;
      pageBitmap_.reset();
      pageBitmap_ = NewPageBitmap(width, height);
      drawnBlocks_.clear();
      drawnBlocks_.resize(static_cast<size_t>(height) * static_cast<size_t>(RasterRenderer::DrawnBlocksPerRow(width)));
    }
    pageBitmap_->ResetConvertedMarker();
    pageRenderer_ = NewPageRenderer();
  } catch (const AllocException&) {
    pageFailed_ = true;
  } catch (const std::bad_alloc&) {
    pageFailed_ = true;
  }
  if (pageFailed_) {
    reused = false;
    // A page too large for memory: the page goes on against a 1 x 1 bitmap, cheaply, and the caller learns
    // from PageFailed that it was not drawn. Throwing here would leave the interpreter half constructed.
    pageRenderer_.reset();
    drawnBlocks_.clear();
    pageBitmap_ = NewPageBitmap(1, 1);
    pageRenderer_ = NewPageRenderer();
  }
  bitmap_ = pageBitmap_.get();
  renderer_ = pageRenderer_.get();
  if (state) renderer_->SetTransform(state->ctm);
  const uint8_t black[3] = {0, 0, 0};
  renderer_->SetFillPattern(std::make_unique<RasterSolidColor>(black));
  renderer_->SetStrokePattern(std::make_unique<RasterSolidColor>(black));
  renderer_->SetLineCap(0);
  renderer_->SetLineJoin(0);
  renderer_->SetLineDash(nullptr, 0, 0);
  renderer_->SetMiterLimit(10.0);
  renderer_->SetFlatness(1.0);
  renderer_->SetStrokeAdjust(DeviceSettings().strokeAdjust);
  // The page's writers mark the blocks they draw, so that flattening and the next page's clear visit only
  // those; 1-bit pages are neither flattened nor cleared by blocks.
  uint8_t* marks = pixelFormat_ != kMono1 ? DrawnBlocks() : nullptr;
  // A reused bitmap in file order is still paper outside what the last page drew (ToBmpFile moved no row).
  if (reused && paperOutsideDirty_) {
    renderer_->SetDrawnBlocks(marks);
    renderer_->ClearWithin(paperColor_, 0, paperDirty_[0], paperDirty_[1], paperDirty_[2], paperDirty_[3]);
  } else {
    // A new bitmap's marks are clear already; a reused one's are cleared with it.
    if (reused) renderer_->SetDrawnBlocks(marks);
    renderer_->Clear(paperColor_, 0);
    renderer_->SetDrawnBlocks(marks);
  }
  paperOutsideDirty_ = false;
  // From here on the modified region is what the page drew: EndPage flattens only that.
  renderer_->ClearModifiedRegion();
  pageNumber_ = pageNumber;
  patternWorkLeft_ = std::max(kPatternWorkFloor, int64_t{width} * height * kPatternWorkPerPagePixel);
  patternStopReported_ = false;
}

uint8_t* RasterOutputDevice::DrawnBlocks() {
  const RasterBitmap* bm = pageBitmap_.get();
  if (!bm || drawnBlocks_.size() != static_cast<size_t>(bm->GetHeight()) *
                                        static_cast<size_t>(RasterRenderer::DrawnBlocksPerRow(bm->GetWidth()))) {
    return nullptr;
  }
  return drawnBlocks_.data();
}

void RasterOutputDevice::EndPage() {
  // Also reached while a failed page unwinds (the interpreter ends the page when it is destroyed), so it
  // only releases and flattens, and allocates nothing.
  AbandonPage();
  if (pageRenderer_ && pixelFormat_ != kMono1) {
    int32_t x0, y0, x1, y1;
    pageRenderer_->GetModifiedRegion(&x0, &y0, &x1, &y1);
#ifdef VELLUMOR_VALIDATE
    // Flattening skips unmarked blocks as clear paper: a writer that drew without reporting it would leave
    // its pixels unflattened, and the next page's clear would miss them.
    int32_t badX = 0, badY = 0;
    if (!pageFailed_ && !pageRenderer_->UnmarkedBlocksAreClear(paperColor_, x0, y0, x1, y1, &badX, &badY)) {
      std::fprintf(stderr, "page pixel (%d, %d) was drawn without being reported to the modified region\n",
                   static_cast<int>(badX), static_cast<int>(badY));
      std::abort();
    }
#endif
    pageRenderer_->FlattenPage(paperColor_, x0, y0, x1, y1);
    paperOutsideDirty_ = pageBitmapInFileOrder_ && !pageFailed_;
    paperDirty_[0] = x0;
    paperDirty_[1] = y0;
    paperDirty_[2] = x1;
    paperDirty_[3] = y1;
  }
}

std::unique_ptr<RasterPattern> RasterOutputDevice::MakeGrayPattern(int32_t gray) const {
  const uint8_t c[3] = {ColorByte(gray, reverseVideo_), 0, 0};
  return std::make_unique<RasterSolidColor>(c);
}

std::unique_ptr<RasterPattern> RasterOutputDevice::MakeRgbPattern(int32_t r, int32_t g, int32_t b) const {
  const uint8_t c[3] = {ColorByte(r, reverseVideo_), ColorByte(g, reverseVideo_), ColorByte(b, reverseVideo_)};
  return std::make_unique<RasterSolidColor>(c);
}

void RasterOutputDevice::ColorBytes(const PdfColorSpace* space, const PdfColor& color, uint8_t out[3]) const {
  if (pixelFormat_ == kRgb8 || pixelFormat_ == kBgr8) {
    PdfColorComponent rgb[3] = {0, 0, 0};
    if (space) space->ToRgb(&color, rgb);
    for (int32_t k = 0; k < 3; ++k) out[k] = ColorByte(rgb[k], reverseVideo_);
  } else {
    PdfColorComponent gray = 0;
    if (space) space->ToGray(&color, &gray);
    out[0] = ColorByte(gray, reverseVideo_);
    out[1] = out[2] = 0;
  }
}

// ---- State ------------------------------------------------------------------------------------------------

void RasterOutputDevice::SaveState(PdfGraphicsState*) {
  ChargeCellWork(kCellOperationWork);
  renderer_->SaveState();
}

void RasterOutputDevice::RestoreState(PdfGraphicsState*) {
  renderer_->RestoreState();
  needFontUpdate_ = true;
}

void RasterOutputDevice::UpdateAll(PdfGraphicsState* state) {
  UpdateDash(state);
  UpdateLineJoin(state);
  UpdateLineCap(state);
  UpdateLineWidth(state);
  UpdateFlatness(state);
  UpdateMiterLimit(state);
  UpdateStrokeAdjust(state);
  UpdateFillColor(state);
  UpdateStrokeColor(state);
  needFontUpdate_ = true;
}

void RasterOutputDevice::UpdateTransform(PdfGraphicsState* state, double, double, double, double, double, double) {
  renderer_->SetTransform(state->ctm);
}

void RasterOutputDevice::ApplyDash(RasterRenderer* renderer, PdfGraphicsState* state) {
  double dash[kMaxDashCount];
  int32_t count = state->dashArray && state->dashLength > 0 ? state->dashLength : 0;
  if (count > kMaxDashCount) count = kMaxDashCount;
  for (int32_t i = 0; i < count; ++i) {
    const double v = state->dashArray[i];
    dash[i] = v >= 0 ? v : 0;  // negative and NaN entries count as 0
  }
  const double phase = std::isfinite(state->dashPhase) ? state->dashPhase : 0;
  renderer->SetLineDash(count > 0 ? dash : nullptr, count, phase);
}

void RasterOutputDevice::ApplyLineState(RasterRenderer* renderer, PdfGraphicsState* state) {
  renderer->SetLineWidth(state->lineWidth);
  renderer->SetLineCap(state->lineCap);
  renderer->SetLineJoin(state->lineJoin);
  renderer->SetMiterLimit(state->miterLimit);
  ApplyDash(renderer, state);
}

void RasterOutputDevice::UpdateDash(PdfGraphicsState* state) { ApplyDash(renderer_, state); }

// Flatness stays 1.0 from the page start; stroke adjustment comes from the engine settings.
void RasterOutputDevice::UpdateFlatness(PdfGraphicsState*) {}
void RasterOutputDevice::UpdateStrokeAdjust(PdfGraphicsState*) {}

void RasterOutputDevice::UpdateLineJoin(PdfGraphicsState* state) { renderer_->SetLineJoin(state->lineJoin); }
void RasterOutputDevice::UpdateLineCap(PdfGraphicsState* state) { renderer_->SetLineCap(state->lineCap); }
void RasterOutputDevice::UpdateMiterLimit(PdfGraphicsState* state) { renderer_->SetMiterLimit(state->miterLimit); }
void RasterOutputDevice::UpdateLineWidth(PdfGraphicsState* state) { renderer_->SetLineWidth(state->lineWidth); }

namespace {

// The pattern of a colour in a space for the device's pixel format; black without a space.
std::unique_ptr<RasterPattern> ColorPattern(const RasterOutputDevice& device, const PdfColorSpace* space,
                                            const PdfColor& color) {
  if (device.GetPixelFormat() == kRgb8 || device.GetPixelFormat() == kBgr8) {
    PdfColorComponent rgb[3] = {0, 0, 0};
    if (space) space->ToRgb(&color, rgb);
    return device.MakeRgbPattern(rgb[0], rgb[1], rgb[2]);
  }
  PdfColorComponent gray = 0;
  if (space) space->ToGray(&color, &gray);
  return device.MakeGrayPattern(gray);
}

}  // namespace

void RasterOutputDevice::UpdateFillColor(PdfGraphicsState* state) {
  renderer_->SetFillPattern(ColorPattern(*this, state->fillColorSpace, state->fillColor));
}

void RasterOutputDevice::UpdateStrokeColor(PdfGraphicsState* state) {
  renderer_->SetStrokePattern(ColorPattern(*this, state->strokeColorSpace, state->strokeColor));
}

void RasterOutputDevice::UpdateBlendMode(PdfGraphicsState* state) {
  const int32_t mode = state->blendMode;
  renderer_->SetBlendFunction(mode > 0 && mode < 16 ? kRasterBlendFunctions[mode] : nullptr);
}

void RasterOutputDevice::UpdateFillOpacity(PdfGraphicsState* state) { renderer_->SetFillAlpha(state->fillOpacity); }

void RasterOutputDevice::UpdateStrokeOpacity(PdfGraphicsState* state) {
  renderer_->SetStrokeAlpha(state->strokeOpacity);
}

void RasterOutputDevice::UpdateTransfer(PdfGraphicsState* state) {
  uint8_t tables[4][256];
  PdfFunction* const* f = state->transfer;
  if (IsOneToOne(f[0])) {
    if (IsOneToOne(f[1]) && IsOneToOne(f[2]) && IsOneToOne(f[3])) {
      for (int32_t t = 0; t < 4; ++t) TransferTable(f[t], tables[t]);
    } else {
      TransferTable(f[0], tables[0]);
      for (int32_t t = 1; t < 4; ++t) std::memcpy(tables[t], tables[0], 256);
    }
  } else {
    for (int32_t t = 0; t < 4; ++t) {
      for (int32_t i = 0; i < 256; ++i) tables[t][i] = static_cast<uint8_t>(i);
    }
  }
  renderer_->SetTransfer(tables[0], tables[1], tables[2], tables[3]);
}

void RasterOutputDevice::UpdateFont(PdfGraphicsState*) { needFontUpdate_ = true; }

// ---- Swapped-in rasterisers ---------------------------------------------------------------------------------

std::unique_ptr<RasterRenderer> RasterOutputDevice::NewSwappedRenderer(RasterBitmap* bitmap, bool antialias,
                                                                        PdfGraphicsState* state) {
  auto r = std::make_unique<RasterRenderer>(bitmap, antialias, *renderer_->GetHalftone());
  r->minLineWidth = DeviceSettings().minimumStrokeWidth;
  r->SetFillPattern(renderer_->GetFillPattern()->Copy());
  r->SetStrokePattern(renderer_->GetStrokePattern()->Copy());
  r->SetStrokeAdjust(renderer_->GetStrokeAdjust());
  if (state) ApplyLineState(r.get(), state);
  return r;
}
