// The rasteriser: draws paths, glyphs, image masks and images into one RasterBitmap. Holds the current
// RasterState with a stack of saved ones, the 4 x 4 anti-aliasing buffer with its gamma table, and the
// modified region (the bounding box of the pixels drawn so far).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/raster/RasterBitmap.h"
#include "engine/raster/RasterPath.h"
#include "engine/raster/RasterState.h"
#include "engine/raster/RasterTypes.h"

struct RasterPipe;
struct RasterGlyphBitmap;
class RasterFont;

class RasterRenderer {
 public:
  // Draws into bitmap (not owned). With vector anti-aliasing fills and strokes are sampled 4 x 4 per pixel.
  // The state's screen is built from settings (null: the defaults) or copied from screen. A bitmap wider
  // or taller than kRasterIntLimit pixels (a quarter of that with anti-aliasing) is refused with
  // AllocException.
  RasterRenderer(RasterBitmap* bitmap, bool vectorAntialias, const RasterHalftoneSettings* settings);
  RasterRenderer(RasterBitmap* bitmap, bool vectorAntialias, const RasterHalftone& screen);
  ~RasterRenderer();
  RasterRenderer(const RasterRenderer&) = delete;
  RasterRenderer& operator=(const RasterRenderer&) = delete;

  // Pushes a copy of the current state; drawing goes on in the copy.
  void SaveState();
  // kRasterNoSavedState (and no change) without a saved state.
  RasterError RestoreState();

  void SetTransform(const double m[6]);
  void SetStrokePattern(std::unique_ptr<RasterPattern> pattern) { state_->SetStrokePattern(std::move(pattern)); }
  void SetFillPattern(std::unique_ptr<RasterPattern> pattern) { state_->SetFillPattern(std::move(pattern)); }
  void SetBlendFunction(RasterBlendFunction function) { state_->blendFunction = function; }
  void SetStrokeAlpha(double alpha) { state_->strokeAlpha = alpha; }
  void SetFillAlpha(double alpha) { state_->fillAlpha = alpha; }
  void SetLineWidth(double width) { state_->lineWidth = width; }
  void SetLineCap(int32_t cap) { state_->lineCap = cap; }
  void SetLineJoin(int32_t join) { state_->lineJoin = join; }
  void SetMiterLimit(double limit) { state_->miterLimit = limit; }
  // Flatness below 1 (or NaN) is stored as 1.
  void SetFlatness(double flatness) { state_->flatness = flatness >= 1 ? flatness : 1.0; }
  void SetLineDash(const double* dash, int32_t count, double phase) { state_->SetLineDash(dash, count, phase); }
  void SetStrokeAdjust(bool strokeAdjust) { state_->strokeAdjust = strokeAdjust; }
  // Intersects the clip with the path under the state's transform and flatness.
  RasterError ClipToPath(const RasterPath& path, bool evenOdd);
  // The state takes ownership of the mask.
  void SetSoftMask(RasterBitmap* mask) { state_->SetSoftMask(mask); }
  // Keeps the backdrop of the enclosing non-isolated group (not owned) and its offset, and marks the state.
  void SetNonIsolatedGroup(RasterBitmap* backdrop, int32_t x, int32_t y);
  void SetTransfer(const uint8_t red[256], const uint8_t green[256], const uint8_t blue[256],
                   const uint8_t gray[256]) {
    state_->SetTransfer(red, green, blue, gray);
  }
  void SetOverprintMask(uint32_t mask) { state_->overprintMask = mask; }

  RasterPattern* GetStrokePattern() const { return state_->GetStrokePattern(); }
  RasterPattern* GetFillPattern() const { return state_->GetFillPattern(); }
  RasterHalftone* GetHalftone() const { return state_->GetHalftone(); }
  bool GetStrokeAdjust() const { return state_->strokeAdjust; }
  RasterState* GetState() const { return state_; }
  RasterClip* GetClip() const { return state_->GetClip(); }
  RasterBitmap* GetBitmap() const { return bitmap_; }
  bool GetVectorAntialias() const { return vectorAntialias_; }
  RasterClipResult GetLastClipResult() const { return lastClipResult; }

  // Fills the whole bitmap with the colour (gray first, or R, G, B) and every alpha byte with alpha,
  // whatever the clip; the modified region then covers the bitmap.
  void Clear(const uint8_t color[3], uint8_t alpha);

  // The modified region: empty (minimum above maximum) after ClearModifiedRegion.
  void ClearModifiedRegion();
  void ExtendModifiedX(int32_t x) {
    if (x < modXMin_) modXMin_ = x;
    if (x > modXMax_) modXMax_ = x;
  }
  void ExtendModifiedY(int32_t y) {
    if (y < modYMin_) modYMin_ = y;
    if (y > modYMax_) modYMax_ = y;
  }
  void GetModifiedRegion(int32_t* xMin, int32_t* yMin, int32_t* xMax, int32_t* yMax) const {
    *xMin = modXMin_;
    *yMin = modYMin_;
    *xMax = modXMax_;
    *yMax = modYMax_;
  }

  // Curves to lines (RasterPath::FlattenToLines) and dashing with the current state's dash pattern.
  static std::unique_ptr<RasterPath> FlattenToLines(const RasterPath& path, const double m[6], double flatness) {
    return RasterPath::FlattenToLines(path, m, flatness);
  }
  std::unique_ptr<RasterPath> ApplyDash(const RasterPath& path) const {
    return RasterPath::Dash(path, state_->GetDashArray(), state_->GetDashCount(), state_->GetDashPhase());
  }

  // The 4-row, 1-bit buffer of 4 x the bitmap's width (null without vector anti-aliasing) and the 17
  // coverage bytes for 0..16 set sub-samples.
  RasterBitmap* GetAntiAliasBuffer() const { return aaBuffer_.get(); }
  const uint8_t* GetAntiAliasGamma() const { return aaGamma_; }

  // Drawing operations of the fill, stroke, glyph, pipe and compositing code, which builds on this class;
  // they are defined with that code.
  RasterError Fill(RasterPath* path, bool evenOdd);
  RasterError FillPathWith(RasterPath* path, bool evenOdd, RasterPattern* pattern, double alpha);
  bool IsPathOutsideClip(const RasterPath& path);
  RasterError Stroke(const RasterPath& path);
  std::unique_ptr<RasterPath> BuildStrokeOutline(const RasterPath& path, double width, bool flattenFirst);
  RasterError FillCharacter(double x, double y, int32_t code, RasterFont* font);
  RasterError FillGlyph(double x, double y, RasterGlyphBitmap* glyph);
  RasterError Composite(RasterBitmap* source, int32_t xSrc, int32_t ySrc, int32_t xDest, int32_t yDest, int32_t w,
                        int32_t h, bool noClip, bool nonIsolated);
  void CompositeBackground(const uint8_t color[3]);
  RasterError BlitTransparent(RasterBitmap* source, int32_t xSrc, int32_t ySrc, int32_t xDest, int32_t yDest,
                              int32_t w, int32_t h);
  void DrawAntiAliasedPixel(RasterPipe* pipe, int32_t x, int32_t y);

  // Plain fields the raster device sets or reads directly.
  double minLineWidth = 0.0;                    // device pixels
  bool inShading = false;                       // fills are not anti-aliased while set
  RasterClipResult lastClipResult = kClipAllInside;  // how the last drawing related to the clip
  int32_t aaBufferRow = -1;                     // pixel row whose clip samples the buffer holds, -1 none

 private:
  void Init(bool vectorAntialias);

  RasterBitmap* bitmap_;
  RasterState* state_ = nullptr;
  std::unique_ptr<RasterBitmap> aaBuffer_;
  RasterBitmap* groupBackdrop_ = nullptr;
  int32_t groupBackdropX_ = 0;
  int32_t groupBackdropY_ = 0;
  uint8_t aaGamma_[17] = {};
  int32_t modXMin_ = 0, modYMin_ = 0, modXMax_ = -1, modYMax_ = -1;
  bool vectorAntialias_ = false;
};
