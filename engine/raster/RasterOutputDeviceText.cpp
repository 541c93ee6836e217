// The raster device's text: ordinary glyphs drawn from the font engine's glyph cache (or as outlines when the
// render mode strokes or clips), the text clip collected until the text object ends, and Type 3 glyphs
// caught in coverage bitmaps so that a glyph's procedure runs once per font and transform (and, for a procedure
// that takes names from the resources where its text is shown, once per set of objects those names resolve to).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfGraphicsState.h"
#include "engine/content/PdfResourceScope.h"
#include "engine/content/PdfResourceUses.h"
#include "engine/fonts/PdfFont.h"
#include "engine/fonts/PdfSimpleFont.h"
#include "engine/fonts/PdfStandardFontWidths.h"
#include "engine/fonts/PdfStandardFonts.h"
#include "engine/raster/RasterFont.h"
#include "engine/raster/RasterFontFile.h"
#include "engine/raster/RasterFontKey.h"
#include "engine/raster/RasterOutputDevice.h"
#include "engine/raster/RasterPattern.h"

namespace {

bool Marks(const PdfColorSpace* space) { return !space || !space->IsNonMarking(); }

// The horizontal factor that fits a substitute's glyph to the document font's width for the code, so that
// every glyph fills its own advance: 1 when the font is no substitute or either width is unknown.
double SubstituteGlyphScale(const PdfFont* font, int32_t substitute, uint32_t code) {
  if (substitute < 0 || substitute >= kStandardFontSubstituteCount || font->IsCidFont() || code > 255) return 1.0;
  const PdfStandardFont* standard = kStandardFontSubstitutes[substitute];
  if (!standard || !standard->widths) return 1.0;
  const PdfSimpleFont* simple = static_cast<const PdfSimpleFont*>(font);
  const char* const* names = simple->GetNames();
  const char* name = names ? names[code] : nullptr;
  unsigned short w2 = 0;
  if (!name || name[0] == 0 || !standard->widths->Lookup(name, &w2)) return 1.0;
  const double w1 = simple->GetWidths()[code];
  if (!(w1 > 0.01) || w2 <= 10) return 1.0;
  return w1 / (w2 * 0.001);
}

// Scales a glyph outline (user space, relative to the glyph origin) by s along the text's x axis, which the
// text matrix t maps to user space.
void ScaleGlyphPath(RasterPath* path, const double t[4], double s) {
  const double det = t[0] * t[3] - t[1] * t[2];
  if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) return;
  // Row vectors: user = text . T, so the map is T^-1 . diag(s, 1) . T.
  const double i0 = t[3] / det, i1 = -t[1] / det, i2 = -t[2] / det, i3 = t[0] / det;
  const double a = i0 * s * t[0] + i1 * t[2], b = i0 * s * t[1] + i1 * t[3];
  const double c = i2 * s * t[0] + i3 * t[2], d = i2 * s * t[1] + i3 * t[3];
  path->TransformLinear(a, b, c, d);
}

}  // namespace

void RasterOutputDevice::LoadFont(PdfGraphicsState* state) {
  needFontUpdate_ = false;
  font_ = nullptr;
  fontSubstitute_ = -1;
  PdfFont* pdfFont = state->font;
  if (!pdfFont || pdfFont->GetKind() == PdfFontKind::kType3 || !fontEngine_) return;
  // Text of twenty inches or more (at equal resolutions) is not drawn.
  if (state->TransformedFontSize() > 10 * (state->hDPI + state->vDPI)) return;
  const char* failure = nullptr;
  RasterFontFile* file = fontEngine_->LoadPdfFont(xref_, pdfFont, &failure);
  if (!file) {
    if (failure) NoteUndrawnFont(pdfFont, failure);
    return;
  }
  const double* t = state->textMatrix;
  const double s = state->fontSize, h = state->horizontalScaling;
  double m[4] = {t[0] * h * s, t[1] * h * s, t[2] * s, t[3] * s};
  const auto* key = static_cast<const RasterDeviceFontKey*>(file->GetKey());
  fontSubstitute_ = key->GetSubstituteIndex();
  font_ = fontEngine_->GetFont(file, m, state->ctm);
}

void RasterOutputDevice::NoteUndrawnFont(const PdfFont* font, const char* reason) {
  // A page of many broken fonts is told about its first few.
  constexpr size_t kMaxNamed = 16;
  const PdfRef ref = font->GetRef();
  if (undrawnFonts_.size() >= kMaxNamed ||
      std::find(undrawnFonts_.begin(), undrawnFonts_.end(), ref) != undrawnFonts_.end()) {
    return;
  }
  undrawnFonts_.push_back(ref);
  // The font's name as the document gives it (its tag without one), in printable characters and not too long.
  const ByteString* given = font->GetName() ? font->GetName() : font->GetTag();
  std::string name;
  for (int32_t i = 0; given && i < given->GetLength() && name.size() < 64; ++i) {
    const char c = given->GetData()[i];
    name.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  }
  pageNotices_.push_back("text in font '" + name + "' left undrawn: " + reason + ".");
  if (printNotices_) std::fprintf(stderr, "Page %d: %s\n", pageNumber_, pageNotices_.back().c_str());
}

void RasterOutputDevice::DrawGlyph(PdfGraphicsState* state, double x, double y, double, double, double originX,
                                   double originY, uint32_t code, int, const uint32_t*, int) {
  ChargeCellWork(kCellOperationWork);
  if (!textEnabled_) return;
  const int32_t mode = state->renderMode;
  if (mode == 3) return;
  // A clipping text object clips to its glyph outlines, so one whose glyphs have none (a font that does not
  // load, blanks) clips to nothing rather than leaving the page unclipped.
  if ((mode & 4) && !textClipPath_) textClipPath_ = std::make_unique<RasterPath>();
  if (needFontUpdate_) LoadFont(state);
  if (!font_) return;
  x -= originX;
  y -= originY;
  const bool clip = (mode & 4) != 0;
  // Text stroked in a pattern: the stroked outline goes into the clip, and nothing is stroked now.
  const bool strokeClip = clip && state->textClipStroke;
  const bool fill = !(mode & 1) && Marks(state->fillColorSpace);
  const bool stroke = !strokeClip && ((mode & 3) == 1 || (mode & 3) == 2) && Marks(state->strokeColorSpace);
  // A substitute's glyph drawn wider or narrower than the document's width for it goes as a scaled outline.
  const double scale = SubstituteGlyphScale(state->font, fontSubstitute_, code);
  const bool scaled = std::fabs(scale - 1.0) > 0.01;
  std::unique_ptr<RasterPath> path;
  if (stroke || clip || (fill && scaled)) {
    path = font_->GetGlyphPath(static_cast<int32_t>(code));
    if (path) {
      if (scaled) ScaleGlyphPath(path.get(), font_->GetTextMatrix(), scale);
      path->Offset(x, y);
    }
  }
  const bool strokeAdjust = renderer_->GetStrokeAdjust();
  if (stroke) renderer_->SetStrokeAdjust(false);
  if (fill && stroke) {
    if (path) {
      renderer_->Fill(path.get(), false);
      renderer_->Stroke(*path);
    }
  } else if (fill && scaled) {
    if (path) renderer_->Fill(path.get(), false);
  } else if (fill) {
    renderer_->FillCharacter(x, y, static_cast<int32_t>(code), font_);
  } else if (stroke && path) {
    renderer_->Stroke(*path);
  }
  if (strokeClip && path) {
    textClipPath_->Append(*renderer_->BuildStrokeOutline(*path, state->lineWidth, true));
  } else if (clip && path) {
    textClipPath_->Append(*path);
  }
  if (stroke) renderer_->SetStrokeAdjust(strokeAdjust);
}

void RasterOutputDevice::EndTextObject(PdfGraphicsState*) {
  if (type3Clip_) {
    ClipToType3Text();
    return;
  }
  if (!textClipPath_) return;
  renderer_->ClipToPath(*textClipPath_, false);
  textClipPath_.reset();
}

// ---- Type 3 glyphs --------------------------------------------------------------------------------------------

void RasterOutputDevice::DrawCachedType3Glyph(PdfGraphicsState*, RasterType3GlyphCache* cache, int32_t slot) {
  const RasterGlyphBitmap glyph = cache->GetGlyph(slot);
  renderer_->FillGlyph(0, 0, &glyph);
}

bool RasterOutputDevice::BeginType3Glyph(PdfGraphicsState* state, double, double, double, double, uint32_t code,
                                         const uint32_t*, int) {
  ChargeCellWork(kCellOperationWork);
  PdfResourceScope* scope = type3Scope_;
  type3Scope_ = nullptr;
  PdfFont* font = state->font;
  if (!textEnabled_ || !font) return false;
  // Mode 7 (the interpreter's clip pass): the glyph's shape goes into the text clip, and nothing to the page.
  const bool capture = state->renderMode == 7;
  if (capture) {
    const RasterType3Clip* clip = Type3ClipForText();
    if (!clip || !clip->canvas) return true;  // nothing of it could show through the clip
  }
  // A glyph whose procedure runs: its frame swaps in the canvas of a shape to catch, and keeps the text clip of
  // the text object around it for when it ends.
  auto pushFrame = [&](std::unique_ptr<RasterType3GlyphFrame> frame) {
    if (capture) {
      frame->captureRenderer = BeginType3Capture(state, &frame->captureSaved);
    }
    frame->outerTextClipPath = std::move(textClipPath_);
    frame->outerType3Clip = std::move(type3Clip_);
    frame->next = std::move(type3GlyphStack_);
    type3GlyphStack_ = std::move(frame);
    type3WidthSeen_ = false;
  };
  if (IsPatternColorSpace(state->fillColorSpace)) {
    // Text in a pattern colour: the procedure paints the pattern where the glyph lands on the page, which a
    // kept coverage glyph cannot show. The glyph is drawn each time, in a frame that keeps nothing.
    pushFrame(std::make_unique<RasterType3GlyphFrame>());
    return false;
  }
  const double* ctm = state->ctm;
  const double xt = ctm[4], yt = ctm[5];
  const PdfRef ref = font->GetRef();

  int32_t found = -1;
  for (int32_t i = 0; i < type3CacheCount_; ++i) {
    if (type3Caches_[i]->Matches(ref.num, ref.gen, ctm)) {
      found = i;
      break;
    }
  }
  if (found > 0) {
    std::shared_ptr<RasterType3GlyphCache> hit = std::move(type3Caches_[found]);
    for (int32_t i = found; i > 0; --i) type3Caches_[i] = std::move(type3Caches_[i - 1]);
    type3Caches_[0] = std::move(hit);
  } else if (found < 0) {
    if (type3CacheCount_ == kMaxType3Caches) type3Caches_[--type3CacheCount_].reset();
    const double* box = font->GetBBox();
    double xMin, yMin, xMax, yMax;
    bool validBox;
    if (box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0) {
      xMin = xt - 5;
      xMax = xMin + 30;
      yMax = yt + 15;
      yMin = yMax - 45;
      validBox = false;
    } else {
      xMin = yMin = 1e300;
      xMax = yMax = -1e300;
      for (int corner = 0; corner < 4; ++corner) {
        const double bx = box[(corner & 1) ? 2 : 0], by = box[(corner & 2) ? 3 : 1];
        const double dx = bx * ctm[0] + by * ctm[2] + xt, dy = bx * ctm[1] + by * ctm[3] + yt;
        xMin = std::fmin(xMin, dx), xMax = std::fmax(xMax, dx);
        yMin = std::fmin(yMin, dy), yMax = std::fmax(yMax, dy);
      }
      validBox = true;
    }
    // Boxes beyond any bitmap are clamped before the integer conversion; the cache refuses sizes it cannot back.
    auto clampInt = [](double v) { return static_cast<int32_t>(std::fmax(-1e9, std::fmin(1e9, v))); };
    const int32_t glyphX = clampInt(std::floor(xMin - xt) - 2), glyphY = clampInt(std::floor(yMin - yt) - 2);
    const int32_t glyphW = clampInt(std::ceil(xMax) - std::floor(xMin) + 4);
    const int32_t glyphH = clampInt(std::ceil(yMax) - std::floor(yMin) + 4);
    for (int32_t i = type3CacheCount_; i > 0; --i) type3Caches_[i] = std::move(type3Caches_[i - 1]);
    type3Caches_[0] = std::make_shared<RasterType3GlyphCache>(ref.num, ref.gen, ctm[0], ctm[1], ctm[2], ctm[3],
                                                              glyphX, glyphY, glyphW, glyphH, validBox,
                                                              pixelFormat_ != kMono1);
    ++type3CacheCount_;
  }
  const std::shared_ptr<RasterType3GlyphCache>& cache = type3Caches_[0];
  int32_t slot = cache->Lookup(static_cast<int32_t>(code));
  if (slot < 0 && scope) {
    // A glyph kept with names of its place serves here when they resolve here as they did there. Looking them
    // up again also tells what encloses this glyph (a glyph, a pattern tile) that it drew with them.
    slot = cache->LookupPlaced(static_cast<int32_t>(code),
                               [&](const std::string& place) { return scope->ResolvesAlike(place); });
  }
  if (slot >= 0) {
    if (capture) {
      RasterType3CaptureSaved saved;
      const std::unique_ptr<RasterRenderer> canvas = BeginType3Capture(state, &saved);
      DrawCachedType3Glyph(state, cache.get(), slot);
      EndType3Capture(state, canvas.get(), saved);
    } else {
      DrawCachedType3Glyph(state, cache.get(), slot);
    }
    return true;
  }
  auto frame = std::make_unique<RasterType3GlyphFrame>();
  frame->code = static_cast<uint16_t>(code);
  frame->cache = cache;
  frame->scope = scope;
  if (scope) {
    frame->uses = std::make_shared<PdfResourceUses>();
    scope->Watch(frame->uses);
  }
  pushFrame(std::move(frame));
  return false;
}

void RasterOutputDevice::SetType3GlyphWidth(PdfGraphicsState*, double, double) { type3WidthSeen_ = true; }

void RasterOutputDevice::SetType3GlyphBounds(PdfGraphicsState* state, double, double, double llx, double lly,
                                             double urx, double ury) {
  if (type3WidthSeen_ || !type3GlyphStack_) return;
  type3WidthSeen_ = true;
  RasterType3GlyphFrame* frame = type3GlyphStack_.get();
  RasterType3GlyphCache* cache = frame->cache.get();
  if (!cache) return;  // a glyph drawn in a pattern colour is not kept
  const double* ctm = state->ctm;
  const double xt = ctm[4], yt = ctm[5];
  double xMin = 1e300, yMin = 1e300, xMax = -1e300, yMax = -1e300;
  for (int corner = 0; corner < 4; ++corner) {
    const double bx = (corner & 1) ? urx : llx, by = (corner & 2) ? ury : lly;
    const double dx = bx * ctm[0] + by * ctm[2] + xt, dy = bx * ctm[1] + by * ctm[3] + yt;
    xMin = std::fmin(xMin, dx), xMax = std::fmax(xMax, dx);
    yMin = std::fmin(yMin, dy), yMax = std::fmax(yMax, dy);
  }
  const int32_t gx = cache->GetGlyphX(), gy = cache->GetGlyphY();
  const int32_t gw = cache->GetGlyphWidth(), gh = cache->GetGlyphHeight();
  // A glyph that does not fit its slot, or a NaN box, is drawn uncached.
  if (!(xMin - xt >= gx && yMin - yt >= gy && xMax - xt <= double(gx) + gw && yMax - yt <= double(gy) + gh)) {
    return;
  }
  const int32_t slot = cache->Reserve(frame->code);
  if (slot < 0) return;
  frame->slot = slot;
  frame->savedBitmap = bitmap_;
  frame->savedRenderer = renderer_;
  frame->savedTx = xt;
  frame->savedTy = yt;
  const bool mono = pixelFormat_ == kMono1;
  frame->glyphBitmap = std::make_unique<RasterBitmap>(gw, gh, 1, mono ? kMono1 : kMono8, false, true);
  frame->glyphRenderer = NewSwappedRenderer(frame->glyphBitmap.get(), mono ? false : vectorAntialias_, state);
  const uint8_t zero[3] = {0, 0, 0}, full[3] = {255, 255, 255};
  frame->glyphRenderer->Clear(zero, 0);
  frame->glyphRenderer->SetFillPattern(std::make_unique<RasterSolidColor>(full));
  frame->glyphRenderer->SetStrokePattern(std::make_unique<RasterSolidColor>(full));
  bitmap_ = frame->glyphBitmap.get();
  renderer_ = frame->glyphRenderer.get();
  state->SetTransform(ctm[0], ctm[1], ctm[2], ctm[3], -gx, -gy);
  // The glyph bitmap is the whole world of a kept glyph, whatever clip it is first shown under: what reads
  // the clip box (a shading's extent, a pattern's cells) sees the bitmap, in its coordinates.
  frame->savedClipBox[0] = state->clipMinX;
  frame->savedClipBox[1] = state->clipMinY;
  frame->savedClipBox[2] = state->clipMaxX;
  frame->savedClipBox[3] = state->clipMaxY;
  state->clipMinX = state->clipMinY = 0;
  state->clipMaxX = gw;
  state->clipMaxY = gh;
  UpdateTransform(state, 0, 0, 0, 0, 0, 0);
}

void RasterOutputDevice::EndType3Glyph(PdfGraphicsState* state) {
  if (!textEnabled_ || !type3GlyphStack_) return;
  RasterType3GlyphFrame* frame = type3GlyphStack_.get();
  if (frame->scope) frame->scope->Unwatch(frame->uses.get());
  if (frame->slot >= 0 && frame->glyphRenderer) {
    RasterType3GlyphCache* cache = frame->cache.get();
    // A procedure that looked names up where the glyph is shown drew what they resolved to there; one that
    // looked up too many to record is not kept.
    const PdfResourceUses* uses = frame->uses.get();
    const bool filled = !(uses && uses->IsOverflowed()) && cache->Fill(frame->slot, frame->code, *frame->glyphBitmap,
                                                                       uses ? uses->GetBytes() : std::string());
    bitmap_ = frame->savedBitmap;
    renderer_ = frame->savedRenderer;
    const double* ctm = state->ctm;
    state->SetTransform(ctm[0], ctm[1], ctm[2], ctm[3], frame->savedTx, frame->savedTy);
    state->clipMinX = frame->savedClipBox[0];
    state->clipMinY = frame->savedClipBox[1];
    state->clipMaxX = frame->savedClipBox[2];
    state->clipMaxY = frame->savedClipBox[3];
    UpdateTransform(state, 0, 0, 0, 0, 0, 0);
    if (filled) {
      DrawCachedType3Glyph(state, cache, frame->slot);
    } else {
      // A nested glyph of the same font took the reserved slot, or the procedure took too many names of its
      // place to keep: the glyph drawn is not lost, only not cached.
      const RasterBitmap& drawn = *frame->glyphBitmap;
      RasterGlyphBitmap glyph;
      glyph.x = -cache->GetGlyphX();
      glyph.y = -cache->GetGlyphY();
      glyph.width = drawn.GetWidth();
      glyph.height = drawn.GetHeight();
      glyph.antiAliased = drawn.GetFormat() == kMono8;
      glyph.data = drawn.GetData();
      const int32_t packedRow = glyph.antiAliased ? glyph.width : (glyph.width + 7) >> 3;
      if (drawn.GetRowSize() == packedRow) renderer_->FillGlyph(0, 0, &glyph);
    }
    frame->glyphRenderer.reset();
    frame->glyphBitmap.reset();
  }
  // A text object the procedure left open ends with it; the one the glyph was shown in goes on.
  textClipPath_ = std::move(frame->outerTextClipPath);
  type3Clip_ = std::move(frame->outerType3Clip);
  if (frame->captureRenderer) {
    EndType3Capture(state, frame->captureRenderer.get(), frame->captureSaved);
  }
  type3GlyphStack_ = std::move(frame->next);
}
