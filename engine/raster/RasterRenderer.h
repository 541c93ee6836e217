// The rasteriser: draws paths, glyphs, image masks and images into one RasterBitmap. Holds the current
// RasterState with a stack of saved ones, the 4 x 4 anti-aliasing buffer with its gamma table, and the
// modified region (the bounding box of the pixels drawn so far).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/raster/RasterBitmap.h"
#include "engine/raster/RasterGlyphBitmap.h"
#include "engine/raster/RasterImageSource.h"
#include "engine/raster/RasterPath.h"
#include "engine/raster/RasterPipe.h"
#include "engine/raster/RasterState.h"
#include "engine/raster/RasterStrokeFigures.h"
#include "engine/raster/RasterTypes.h"

struct RasterPipe;
class RasterEdgeScanner;
class RasterFont;
class RasterImageTransform;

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
  void SetSharedSoftMask(std::shared_ptr<RasterBitmap> mask) { state_->SetSharedSoftMask(std::move(mask)); }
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
  // The same for a bitmap whose pixels outside xMin..xMax by yMin..yMax (and its row padding) already hold
  // the colour: only the rectangle's colour is written, and every alpha byte. 1-bit bitmaps are cleared whole.
  // With drawn-block marks only the marked blocks are written, and their marks reset.
  void ClearWithin(const uint8_t color[3], uint8_t alpha, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax);

  // Drawn-block marks, for a page bitmap: a byte per block of eight pixels of a row (DrawnBlocksPerRow bytes
  // a row, not owned, null for none). Every pixel reported to the modified region from here on marks its
  // block, so a block left unmarked still holds what the last Clear or ClearWithin wrote there; both clears
  // leave the marks clear.
  void SetDrawnBlocks(uint8_t* drawnBlocks) { drawnBlocks_ = drawnBlocks; }
  const uint8_t* GetDrawnBlocks() const { return drawnBlocks_; }
  static int64_t DrawnBlocksPerRow(int32_t width) { return (static_cast<int64_t>(width) + 7) / 8; }
  // False when a pixel of an unmarked block inside the rectangle is not clear (alpha 0) in the colour: a
  // writer drew without reporting it. True without marks or once the page is flattened.
  bool UnmarkedBlocksAreClear(const uint8_t color[3], int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax,
                              int32_t* badX, int32_t* badY) const;

  // The modified region: empty (minimum above maximum) after ClearModifiedRegion.
  void ClearModifiedRegion();
  // Extends it by pixels x0..x1 of row y when a pixel was drawn there (x0 not negative).
  void ExtendModifiedSpan(int32_t x0, int32_t x1, int32_t y) {
    if (x0 < 0) return;
    ExtendModifiedX(x0);
    ExtendModifiedX(x1);
    ExtendModifiedY(y);
    if (drawnBlocks_) MarkDrawn(x0, x1, y, y);
  }
  // Extends it by the rectangle x0..x1 by y0..y1 (nothing when empty).
  void ExtendModifiedRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (x0 > x1 || y0 > y1) return;
    ExtendModifiedX(x0);
    ExtendModifiedX(x1);
    ExtendModifiedY(y0);
    ExtendModifiedY(y1);
    if (drawnBlocks_) MarkDrawn(x0, x1, y0, y1);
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

  // Filling (nonzero or even-odd) with the state's fill pattern and alpha, or with a given pattern (not
  // owned; null means the fill pattern) and alpha. kRasterEmptyPath for a path without points. With stroke
  // adjust on, a four-point rectangle path gains its closing point and two hints.
  RasterError Fill(RasterPath* path, bool evenOdd);
  RasterError FillPathWith(RasterPath* path, bool evenOdd, RasterPattern* pattern, double alpha);
  // True when the bounding box of the path's points (control points included) lies outside the clip.
  bool IsPathOutsideClip(const RasterPath& path);
  // Strokes with the state's line parameters, dash and stroke pattern: a one-pixel hairline for width 0 (and
  // for thin lines on 1-bit pages), an outline otherwise, never thinner than minLineWidth device pixels.
  // kRasterEmptyPath for a path without points or one that dashes to nothing.
  RasterError Stroke(const RasterPath& path);
  void StrokeHairline(const RasterPath& flattened);
  void StrokeOutline(const RasterPath& flattened, double width);
  // A flattened path of at least this many points is stroked a band of rows at a time where its outline
  // would take no stroke-adjust snapping: only the figures that reach a band are built, turned into edges
  // and scanned, so a stroke of millions of segments never holds its whole outline.
  static constexpr int32_t kBandedStrokePoints = 1 << 12;
  // The figures of one band at most, unless bands that low would build each figure many times over.
  static constexpr int32_t kStrokeBandFigures = 1 << 13;
  // The subpaths of a flattened path whose stroke figures may reach the clip; null when all may.
  std::unique_ptr<RasterPath> SubpathsReachingTheClip(const RasterPath& path, double width) const;
  // The outline of the stroke of path (lines only unless flattenFirst, which also dashes) at width w in
  // user space, to be filled with the nonzero rule; with stroke adjust it carries snapping hints.
  std::unique_ptr<RasterPath> BuildStrokeOutline(const RasterPath& path, double width, bool flattenFirst);

  // Glyph fills with the state's fill pattern and alpha. FillCharacter asks the font for the glyph at (x, y),
  // placed to a quarter pixel horizontally where the font places by fractions and at the nearest pixel
  // otherwise (kRasterNoGlyph when it has none); FillGlyph draws a given glyph with its origin at the pixel
  // corner nearest (x, y); FillGlyphAtPixel at device pixel (x, y).
  RasterError FillCharacter(double x, double y, int32_t code, RasterFont* font);
  RasterError FillGlyph(double x, double y, const RasterGlyphBitmap* glyph);
  RasterError FillGlyphAtPixel(int32_t x, int32_t y, const RasterGlyphBitmap& glyph);

  // Draws source (same pixel format, else kRasterModeMismatch) through the pipe with its alpha plane as
  // shape and the fill alpha. Rectangles are clamped to both bitmaps.
  RasterError Composite(RasterBitmap* source, int32_t xSrc, int32_t ySrc, int32_t xDest, int32_t yDest, int32_t w,
                        int32_t h, bool noClip, bool nonIsolated);
  // Flattens the bitmap onto the colour (gray first, or R, G, B) by its alpha plane, which becomes opaque.
  void CompositeBackground(const uint8_t color[3]);
  // The same for a bitmap whose pixels outside xMin..xMax by yMin..yMax still hold what Clear(color, 0) left
  // there (they flatten to the colour itself): only the rectangle is walked, and the whole alpha plane
  // becomes opaque. The modified region since Clear is such a rectangle, unless BlitTransparent (which
  // leaves the region alone) wrote outside it.
  void CompositeBackground(const uint8_t color[3], int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax);
  // The rectangle form for a finished page whose alpha plane is also still clear (0) outside the rectangle:
  // the pixels come out the same, and the plane reads as opaque afterwards, but its bytes are left clear
  // (RasterBitmap::DeferOpaqueAlpha), so that the next page's Clear of the bitmap needs no pass over it.
  // With drawn-block marks only the marked blocks of the rectangle are walked: the others are clear paper.
  void FlattenPage(const uint8_t color[3], int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax);
  // Copies a rectangle of source (same format) without blending and makes it transparent.
  RasterError BlitTransparent(RasterBitmap* source, int32_t xSrc, int32_t ySrc, int32_t xDest, int32_t yDest,
                              int32_t w, int32_t h);

  // Image masks: paints the fill pattern with the fill alpha where the mask's bytes are set. m maps the unit
  // square to device space, (u, v) to (m0 u + m2 v + m4, m1 u + m3 v + m5), with the mask's first row at
  // v = 0. Glyph mode rounds the pixel bounds to the nearest pixel edge instead of widening them.
  // kRasterSingularMatrix (nothing drawn) for a singular or non-finite transform. Upright and vertically
  // flipped masks are scaled to their device size and copied; other transforms go through
  // ArbitraryTransformMask. Only the part the clip lets through is ever scaled.
  RasterError FillImageMask(RasterImageMaskSource source, void* data, int32_t w, int32_t h, const double m[6],
                            bool glyphMode);
  void ArbitraryTransformMask(RasterImageMaskSource source, void* data, int32_t w, int32_t h, const double m[6],
                              bool glyphMode);
  // Box-filters a w x h mask to scaledW x scaledH coverage bytes (0..255), computing only the window: a kMono8
  // bitmap of the window's size whose rows are exactly its width. Reads source rows only as far as the
  // window needs them.
  static std::unique_ptr<RasterBitmap> ScaleMask(RasterImageMaskSource source, void* data, int32_t w, int32_t h,
                                                 int32_t scaledW, int32_t scaledH, const RasterScaleWindow& window);
  // Paints a scaled mask with its top-left pixel at device (x, y); clipResult is how that rectangle relates to
  // the clip. The rectangle must lie inside the bitmap.
  void BlitMask(const RasterBitmap& mask, int32_t x, int32_t y, RasterClipResult clipResult);
  // Reverses the order of the first height rows (width x components bytes each) and of the alpha plane.
  static void FlipRowsVertically(RasterBitmap* bitmap, int32_t width, int32_t height, int32_t components);

  // Images: paints w x h pixels (1 byte of gray or 3 bytes R, G, B each, plus an alpha byte when hasAlpha)
  // under the fill alpha. The source format must suit the bitmap (kMono8 for the gray formats, the bitmap's
  // own format otherwise), else kRasterModeMismatch; a singular transform gives kRasterSingularMatrix.
  RasterError DrawImage(RasterImageSource source, void* data, RasterPixelFormat sourceFormat, bool hasAlpha,
                        int32_t w, int32_t h, const double m[6]);
  void ArbitraryTransformImage(RasterImageSource source, void* data, int32_t components, bool hasAlpha, int32_t w,
                               int32_t h, const double m[6]);
  // Box-filters an image to scaledW x scaledH like ScaleMask, each component (and alpha) on its own: kMono8
  // for 1 component, kRgb8 (R, G, B, the pipe's order) for 3, with an alpha plane when hasAlpha. *backedRows
  // (when given) tells how many window rows, from the top in source order, the source delivered in full: a
  // source that stops early leaves the rest unbacked.
  static std::unique_ptr<RasterBitmap> ScaleImage(RasterImageSource source, void* data, int32_t components,
                                                  bool hasAlpha, int32_t w, int32_t h, int32_t scaledW,
                                                  int32_t scaledH, const RasterScaleWindow& window,
                                                  int32_t* backedRows = nullptr);
  // Paints rows [rowBegin, rowEnd) of a scaled image placed at device (x, y): the part wholly inside the clip
  // rectangle without tests, the margins through BlitImageClipped. The rectangle must lie inside the bitmap.
  void BlitImage(const RasterBitmap& image, bool hasAlpha, int32_t x, int32_t y, RasterClipResult clipResult,
                 int32_t rowBegin, int32_t rowEnd);
  // Paints the w x h rectangle of the scaled image at (sx, sy) to (dx, dy), testing the clip per pixel.
  void BlitImageClipped(const RasterBitmap& image, bool hasAlpha, int32_t sx, int32_t sy, int32_t dx, int32_t dy,
                        int32_t w, int32_t h);

  // Pixel pipes. PipeInit sets the pipe up for pixel (x, y) with a pattern (null: the fixed colour, which
  // must outlive the operation) and chooses its run step; callers then move it, and per pixel either set
  // shape and call run or skip with PipeAdvance. The pipe tests no bounds: callers keep it inside the
  // bitmap and the clip.
  void PipeInit(RasterPipe* pipe, int32_t x, int32_t y, const RasterPattern* pattern, const uint8_t* color,
                uint8_t inputAlpha, bool useShape, bool nonIsolatedGroup);
  void PipeSetPosition(RasterPipe* pipe, int32_t x, int32_t y);
  void PipeAdvance(RasterPipe* pipe);
  void PipeRun(RasterPipe* pipe);
  void PipeRunOpaqueMono1(RasterPipe* pipe);
  void PipeRunOpaqueMono8(RasterPipe* pipe);
  void PipeRunOpaqueRgb8(RasterPipe* pipe);
  void PipeRunOpaqueBgr8(RasterPipe* pipe);
  void PipeRunCoverageMono1(RasterPipe* pipe);
  void PipeRunCoverageMono8(RasterPipe* pipe);
  void PipeRunCoverageRgb8(RasterPipe* pipe);
  void PipeRunCoverageBgr8(RasterPipe* pipe);
  // True when a fully covered pixel gives the same bytes as a plain copy of the transferred source colour
  // (no pattern, alpha, soft mask, blend function or group); PipeRunSolidSpan then writes count such pixels
  // at once and advances the pipe past them.
  bool PipeCanRunSolid(const RasterPipe& pipe) const;
  void PipeRunSolidSpan(RasterPipe* pipe, int32_t count);
  // Runs the pipe over count pixels from its position, pixel i with coverage shape[i]; pixels of coverage
  // 0 are stepped over. The same bytes as setting shape and calling run pixel by pixel, with the step
  // chosen once per row and runs of empty or (for solid sources) full coverage taken whole. The columns
  // drawn widen *first..*last (first < 0 while none is drawn).
  void PipeRunShapes(RasterPipe* pipe, const uint8_t* shape, int32_t count, int32_t* first, int32_t* last);
  // The same with the decisions made once for the whole operation by PipeShapeSetup (after PipeInit).
  RasterShapeSetup PipeShapeSetup(const RasterPipe& pipe) const;
  void PipeRunShapes(RasterPipe* pipe, const RasterShapeSetup& setup, const uint8_t* shape, int32_t count,
                     int32_t* first, int32_t* last);
  // Runs count pixels of full coverage from the pipe's position through the setup's row step (components
  // not 0), the same bytes as a row of shape 255 through PipeRunShapes, and advances the pipe past them.
  void PipeRunFullCoverage(RasterPipe* pipe, const RasterShapeSetup& setup, int32_t count);
  // Moves the pipe to column x of the row below, as PipeSetPosition would; where the setup runs rows whole
  // only the destination cursors exist to move, so they step by a row.
  void PipeNextRow(RasterPipe* pipe, const RasterShapeSetup& setup, int32_t x);
  // Moves the pipe count pixels right without drawing, as count PipeAdvance calls would.
  void PipeSkip(RasterPipe* pipe, int32_t count);
  // Runs the pipe's step over count pixels from its position, shape[i] as pixel i's shape when shape is
  // given; a pattern is asked for the colours of the run at once. The same bytes as calling run per pixel.
  void PipeRunSteps(RasterPipe* pipe, const uint8_t* shape, int32_t count);
  // Draws one pixel whose coverage comes from the anti-alias buffer's clip samples times the pipe's shape.
  void DrawAntiAliasedPixel(RasterPipe* pipe, int32_t x, int32_t y);
  // Runs the pipe over x0..x1 of row y, clamped to the clip rectangle (and so to the bitmap); without
  // noClip each pixel is tested against the clip.
  void DrawSpanRun(RasterPipe* pipe, int32_t x0, int32_t x1, int32_t y, bool noClip);

  // Plain fields the raster device sets or reads directly.
  double minLineWidth = 0.0;                    // device pixels
  int32_t strokeBandFigures = kStrokeBandFigures;  // tests lower it to draw strokes in many bands
  bool inShading = false;                       // fills are not anti-aliased while set
  RasterClipResult lastClipResult = kClipAllInside;  // how the last drawing related to the clip
  int32_t aaBufferRow = -1;                     // pixel row whose clip samples the buffer holds, -1 none

 private:
  void Init(bool vectorAntialias);
  // The clip rectangle's pixels, cut to the bitmap: nothing outside it is ever written.
  struct DrawBox {
    int32_t x0, y0, x1, y1;
  };
  DrawBox DrawableBox() const;
  // Draws the rows y0..y1 of a scanner's spans (sub-sample rows with aa) through the pipe; result is how the
  // spans' bounds relate to the clip; box is DrawableBox(). Rows outside the box must not be asked for.
  void FillScannedRows(RasterEdgeScanner* scanner, bool aa, RasterClipResult result, RasterPipe* pipe,
                       const DrawBox& box, int32_t y0, int32_t y1);
  // The state's stroke style at width w, as the outline's figures take it.
  RasterStrokeFigures::Style StrokeStyle(double width) const;
  // Strokes a flattened path band by band (see kBandedStrokePoints); false, with nothing drawn, for a path
  // that is drawn whole.
  bool StrokeInBands(const RasterPath& flattened, double width);
  // With stroke adjust on: true when some segment's outline side is certainly neither vertical nor horizontal
  // in device space, so that the outline's hints can snap no point.
  bool StrokeHintsCannotSnap(const RasterStrokeFigures& figures, const RasterPath& flattened) const;
  // The last step of both clears: every alpha byte set, the modified region the whole bitmap.
  void ClearAlphaAndCoverBitmap(uint8_t alpha);
  // Both flattening forms: leaveClear clears the rectangle's alpha instead of making the plane opaque;
  // marks (with leaveClear only) limits the walk to the marked blocks.
  void Flatten(const uint8_t color[3], int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, bool leaveClear,
               const uint8_t* marks);
  // The region's bounds; callers outside report spans and rectangles, which also mark the drawn blocks.
  void ExtendModifiedX(int32_t x) {
    if (x < modXMin_) modXMin_ = x;
    if (x > modXMax_) modXMax_ = x;
  }
  void ExtendModifiedY(int32_t y) {
    if (y < modYMin_) modYMin_ = y;
    if (y > modYMax_) modYMax_ = y;
  }
  // Marks the blocks of x0..x1 in rows y0..y1, cut to the bitmap. Inline: glyph rows call it per row.
  void MarkDrawn(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    const int32_t width = bitmap_->GetWidth();
    if (x0 < 0) x0 = 0;
    if (x1 >= width) x1 = width - 1;
    if (y0 < 0) y0 = 0;
    if (y1 >= bitmap_->GetHeight()) y1 = bitmap_->GetHeight() - 1;
    if (x0 > x1) return;
    const int64_t perRow = DrawnBlocksPerRow(width);
    const int32_t b0 = x0 >> 3, count = (x1 >> 3) - b0 + 1;
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* mark = drawnBlocks_ + y * perRow + b0;
      if (count <= 8 && b0 + 8 <= perRow) {
        // A glyph row's few marks: one word, or-ed in so that the marks after them stay as they are.
        uint64_t word;
        std::memcpy(&word, mark, sizeof word);
        word |= 0x0101010101010101u >> (8 * (8 - count));
        std::memcpy(mark, &word, sizeof word);
      } else {
        for (int32_t i = 0; i < count; ++i) mark[i] = 1;
      }
    }
  }
  // Draws the anti-aliased coverage row x0..x1 of pixel row y from the anti-alias buffer.
  void DrawCoverageRow(RasterPipe* pipe, const RasterShapeSetup& setup, int32_t x0, int32_t x1, int32_t y);
  // The first steps of both upright paths: false when the transform is neither upright nor flipped. Else
  // true, with the clip test of the picture's pixel bounds as the last clip result and the visible part in
  // view.
  bool ViewUpright(const double m[6], bool glyphMode, RasterUprightView* view);
  // The per-pixel part of ArbitraryTransformMask and ArbitraryTransformImage: runs the pipe over the covered
  // device pixels inside box (x0, y0, x1, y1), with the shape (and, for images, the colour) that shapeAt
  // loads for each; pixels of shape 0 are left alone. result is the clip test of the whole picture.
  using MappedShape = uint8_t (*)(void* data, int32_t x, int32_t y);
  // The first steps of both mapped paths: the clip test of the picture's bounds (which becomes the last clip
  // result), the box the spans are cut to and the window of the scaled picture; false when nothing is drawn.
  bool MappedPictureBounds(const RasterImageTransform& t, RasterClipResult* result, int32_t box[4],
                           RasterScaleWindow* window);
  void DrawMappedPicture(const RasterImageTransform& t, const int32_t box[4], RasterClipResult result,
                         RasterPipe* pipe, MappedShape shapeAt, void* data);
  // PipeRunShapes for the steps that do not run rows whole; kept apart so the row path stays small.
  void PipeRunShapesStepwise(RasterPipe* pipe, const RasterShapeSetup& setup, const uint8_t* shape, int32_t count,
                             int32_t* first, int32_t* last);
  // Writes a gray value to the kMono1 pixel under the pipe through the halftone screen.
  void PipeWriteMono1(RasterPipe* pipe, int32_t gray);

  RasterBitmap* bitmap_;
  RasterState* state_ = nullptr;
  std::unique_ptr<RasterBitmap> aaBuffer_;
  RasterBitmap* groupBackdrop_ = nullptr;
  int32_t groupBackdropX_ = 0;
  int32_t groupBackdropY_ = 0;
  uint8_t aaGamma_[17] = {};
  std::vector<uint8_t> shapeRow_;  // one row of coverage, as wide as the bitmap
  std::vector<uint8_t> colorRow_;  // one row of pattern colours, three bytes a pixel
  int32_t modXMin_ = 0, modYMin_ = 0, modXMax_ = -1, modYMax_ = -1;
  uint8_t* drawnBlocks_ = nullptr;
  bool vectorAntialias_ = false;
};
