// The raster implementation of the interpreter's output device: it follows the interpreter's graphics state
// in a RasterRenderer and draws every path, glyph and image of a page into the page bitmap, which the page
// renderer then hands out as an in-memory BMP file.
//
// The definitions are split by area: RasterOutputDevice.cpp (construction, document and page life cycle,
// state updates), RasterOutputDevicePaths.cpp (paths, fills, strokes, clips), RasterOutputDevicePatterns.cpp
// (tiling patterns), and the text, image and transparency operations in files of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/PdfOutputDevice.h"
#include "engine/document/PdfValue.h"
#include "engine/raster/RasterBitmap.h"
#include "engine/raster/RasterFontEngine.h"
#include "engine/raster/RasterHalftone.h"
#include "engine/raster/RasterMaskPlanes.h"
#include "engine/raster/RasterPath.h"
#include "engine/raster/RasterPattern.h"
#include "engine/raster/RasterReducedMask.h"
#include "engine/raster/RasterRenderer.h"
#include "engine/raster/RasterSpanMask.h"
#include "engine/raster/RasterType3GlyphCache.h"

class PdfColorSpace;
class RasterMeshColors;
struct PdfShadingFunctions;
class PdfPath;
class PdfResourceScope;
class PdfResourceUses;
class PdfXrefTable;
class RasterFont;
struct RasterKeptTile;

// The shapes of the Type 3 glyphs a text object shows in render mode 7, on their way into the text clip: their
// procedures paint on a canvas over the clip's rectangle where only alpha counts, and each glyph's coverage
// becomes spans of the rasteriser it clips.
struct RasterType3Clip {
  RasterRenderer* target = nullptr;  // the rasteriser whose clip this becomes
  bool antiAlias = false;            // the spans are in its clip's scan coordinates
  int32_t rows = 0;
  std::unique_ptr<RasterSpanCollector> spans;
  std::unique_ptr<RasterBitmap> canvas;  // kMono8 with alpha; none when the clip's rectangle is empty or too large
  int32_t canvasX = 0, canvasY = 0;      // position of the canvas in the target's bitmap
};

// What a glyph's shape drawn on a text clip's canvas took the place of.
struct RasterType3CaptureSaved {
  RasterBitmap* bitmap = nullptr;
  RasterRenderer* renderer = nullptr;
  RasterPixelFormat format = kMono8;
};

// One Type 3 glyph whose procedure is being drawn into a coverage bitmap of its own; frames nest when a glyph
// procedure shows text in another Type 3 font.
struct RasterType3GlyphFrame {
  uint16_t code = 0;
  // Shared with the device's list: a nested glyph can evict the cache from the list while this glyph is drawn.
  std::shared_ptr<RasterType3GlyphCache> cache;
  int32_t slot = -1;                       // cache slot reserved for this glyph, -1 until the bounds operator
  // The coverage bitmap and its rasteriser while the procedure runs, and what they replaced.
  std::unique_ptr<RasterBitmap> glyphBitmap;
  std::unique_ptr<RasterRenderer> glyphRenderer;
  RasterBitmap* savedBitmap = nullptr;
  RasterRenderer* savedRenderer = nullptr;
  double savedTx = 0, savedTy = 0;  // the CTM translation at the glyph origin
  // The scope where the glyph is shown, and the names the procedure took from there with what they resolved
  // to: the glyph is kept for the places where they resolve alike.
  PdfResourceScope* scope = nullptr;
  std::shared_ptr<PdfResourceUses> uses;
  // The interpreter's clip box, which is the coverage bitmap's while the glyph is drawn into it.
  double savedClipBox[4] = {};
  // The text clip of the text object the glyph is shown in: text objects of its procedure have their own.
  std::unique_ptr<RasterPath> outerTextClipPath;
  std::unique_ptr<RasterType3Clip> outerType3Clip;
  // Shown in mode 7: the procedure paints on the text clip's canvas (held above) through this rasteriser, in
  // place of what is put back when the glyph ends.
  std::unique_ptr<RasterRenderer> captureRenderer;
  RasterType3CaptureSaved captureSaved;
  std::unique_ptr<RasterType3GlyphFrame> next;
};

// One open transparency group, drawn into a bitmap cut to its device box; groups nest.
struct RasterTransparencyGroup {
  int32_t tx = 0, ty = 0;  // device position of the group bitmap's top-left pixel
  std::unique_ptr<RasterBitmap> groupBitmap;
  std::unique_ptr<RasterRenderer> groupRenderer;  // gone once the group's content has ended
  PdfColorSpace* blendingColorSpace = nullptr;    // not owned
  bool isolated = false;
  RasterBitmap* savedBitmap = nullptr;
  RasterRenderer* savedRenderer = nullptr;
  RasterPixelFormat savedFormat = kBgr8;
  bool overLimit = false;  // beyond the depth or memory bound: drawn straight through, or its mask dropped
  std::unique_ptr<RasterTransparencyGroup> next;
};

class RasterOutputDevice : public PdfOutputDevice {
 public:
  // Pages are drawn at most this many points wide and high; the rest is cut off at the right and bottom.
  static constexpr double kMaxPagePoints = 14400.0;
  static constexpr int32_t kMaxDashCount = 20;
  static constexpr int32_t kMaxType3Caches = 8;
  // A pattern cell whose device box holds more pixels than this is drawn cell by cell, without a tile.
  static constexpr int64_t kMaxTilePixels = 1000000;
  // The work tiling patterns may do on one page, in units of about one pixel composited: stamps, cell
  // drawings and what runs inside them, and rows of cells looked at. A page gets the larger of the two
  // figures, so that large pages may cover themselves as often as small ones; past it the page's remaining
  // pattern fills are left undrawn and standard error says so, once.
  static constexpr int64_t kPatternWorkFloor = int64_t{1} << 30;
  static constexpr int64_t kPatternWorkPerPagePixel = 64;
  // Nesting of patterns inside pattern cells.
  static constexpr int32_t kMaxPatternDepth = 8;
  // Tiles kept from one fill for the next fills of the same pattern: at most this many, holding at most this
  // many pixels together.
  static constexpr int32_t kMaxKeptTiles = 8;
  static constexpr int64_t kMaxKeptTilePixels = 4000000;

  // The page renderer passes kBgr8, 1, false, white, true, true. paperColor is gray in the first byte for
  // the gray formats, R, G, B otherwise.
  RasterOutputDevice(RasterPixelFormat pixelFormat, int32_t rowPad, bool reverseVideo, const uint8_t paperColor[3],
                     bool bitmapTopDown, bool allowAntialias);
  ~RasterOutputDevice() override;

  // Stores the page bitmaps of later pages bottom-up with rows padded to 4 bytes, as a BMP file holds them,
  // so that ToBmpFile moves no row; drawing and pixel addressing are unchanged.
  void SetPageRowsInFileOrder(bool inFileOrder) { pageRowsInFileOrder_ = inFileOrder; }

  // Binds the device to a document's cross-reference table (not owned): a new font engine, no Type 3 caches.
  void StartDocument(PdfXrefTable* xref);

  // The page bitmap (valid after BeginPage until the next page or the device's end) and whether the last
  // page was cut to kMaxPagePoints.
  RasterBitmap* GetPageBitmap() const { return pageBitmap_.get(); }
  bool IsPageSizeLimited() const { return pageSizeLimited_; }
  // True when the page's bitmap could not be allocated at BeginPage: the page was drawn into a 1 x 1 stand-in
  // and must be treated as not rendered.
  bool PageFailed() const { return pageFailed_; }
  // True when the last page was refused for its size (AcceptsPage said no, or BeginPage found the bitmap too
  // large): nothing of it was interpreted or drawn. PageFailed is set too. Its size in pixels is kept.
  bool PageTooLarge() const { return pageTooLarge_; }
  int32_t GetRefusedWidth() const { return refusedWidth_; }
  int32_t GetRefusedHeight() const { return refusedHeight_; }
  // The largest page in pixels that whoever takes the page bitmap can use (an output format's own limit); a
  // larger page is refused before it is drawn (PageTooLarge). Unbounded by default: then only the bitmap's
  // signed 32-bit byte counts (below 2 GB) limit a page.
  void SetMaxPageSize(int32_t width, int32_t height) {
    maxPageWidth_ = width;
    maxPageHeight_ = height;
  }
  // True when a page bitmap of this size can be made: within the largest page size and the bitmap's byte
  // counts.
  bool PageSizeFits(int32_t width, int32_t height) const;
  // 1 draws text (the default); 0 suppresses the glyphs of every font but Type 3.
  void SetTextEnabled(int32_t enabled) { textEnabled_ = enabled; }
  int32_t GetTextEnabled() const { return textEnabled_; }
  // Pattern work left on this page (see kPatternWorkFloor), and whether the page ran out of it.
  int64_t GetPatternWorkLeft() const { return patternWorkLeft_; }
  bool PatternWorkExhausted() const { return patternStopReported_; }
  // What the device had to tell about the last page (a bound that stopped drawing), one line each without the
  // page number; cleared when a page begins. Each is also printed on standard error as "Page N: ..." unless the
  // caller prints them itself.
  const std::vector<std::string>& GetPageNotices() const { return pageNotices_; }
  void SetPrintNotices(bool print) { printNotices_ = print; }
  // The bitmap and rasteriser currently drawn into: the page's, or a tile's, group's or glyph's.
  RasterBitmap* GetBitmap() const { return bitmap_; }
  RasterRenderer* GetRenderer() const { return renderer_; }
  RasterPixelFormat GetPixelFormat() const { return pixelFormat_; }
  const RasterHalftoneSettings& GetHalftoneSettings() const { return halftoneSettings_; }
  RasterFontEngine* GetFontEngine() const { return fontEngine_.get(); }

  // Drops whatever a page left open when its drawing stopped half-way (an exception out of the
  // interpreter): glyph frames, groups and the text clip go, and the page bitmap and rasteriser are current
  // again. BeginPage does the same.
  void AbandonPage();

  // Solid colours from 16.16 components, inverted first with reverse video.
  std::unique_ptr<RasterPattern> MakeGrayPattern(int32_t gray) const;
  std::unique_ptr<RasterPattern> MakeRgbPattern(int32_t r, int32_t g, int32_t b) const;

  // ---- Capabilities and page life cycle (RasterOutputDevice.cpp) -----------------------------------------
  bool IsTopDown() override { return bitmapTopDown_; }
  bool UsesGlyphCalls() override { return true; }
  bool TilesPatternsItself() override { return true; }
  bool InterpretsType3Glyphs() override { return true; }
  // With text off, Type 3 procedures draw as they stand, in every mode.
  bool ClipsToType3Glyphs() override { return textEnabled_ != 0; }
  // Refuses a page whose bitmap would be too large (PageTooLarge) before anything of it is interpreted.
  bool AcceptsPage(PdfPage* page, double hDPI, double vDPI, int rotate, bool useMediaBox, bool crop, int sliceX,
                   int sliceY, int sliceW, int sliceH, bool printing, PdfAbortCheck abortCheck,
                   void* abortData) override;
  void BeginPage(int pageNumber, PdfGraphicsState* state) override;
  void EndPage() override;

  // ---- State updates (RasterOutputDevice.cpp) ------------------------------------------------------------
  void SaveState(PdfGraphicsState* state) override;
  void RestoreState(PdfGraphicsState* state) override;
  void UpdateAll(PdfGraphicsState* state) override;
  void UpdateTransform(PdfGraphicsState* state, double m11, double m12, double m21, double m22, double m31,
                       double m32) override;
  void UpdateDash(PdfGraphicsState* state) override;
  void UpdateFlatness(PdfGraphicsState* state) override;
  void UpdateLineJoin(PdfGraphicsState* state) override;
  void UpdateLineCap(PdfGraphicsState* state) override;
  void UpdateMiterLimit(PdfGraphicsState* state) override;
  void UpdateLineWidth(PdfGraphicsState* state) override;
  void UpdateStrokeAdjust(PdfGraphicsState* state) override;
  void UpdateFillColor(PdfGraphicsState* state) override;
  void UpdateStrokeColor(PdfGraphicsState* state) override;
  void UpdateBlendMode(PdfGraphicsState* state) override;
  void UpdateFillOpacity(PdfGraphicsState* state) override;
  void UpdateStrokeOpacity(PdfGraphicsState* state) override;
  void UpdateTransfer(PdfGraphicsState* state) override;
  void UpdateFont(PdfGraphicsState* state) override;

  // ---- Paths and clips (RasterOutputDevicePaths.cpp) ------------------------------------------------------
  void StrokePath(PdfGraphicsState* state) override;
  void FillPath(PdfGraphicsState* state) override;
  void FillPathEvenOdd(PdfGraphicsState* state) override;
  void ClipToPath(PdfGraphicsState* state) override;
  void ClipToPathEvenOdd(PdfGraphicsState* state) override;
  void ClipToStrokedPath(PdfGraphicsState* state) override;
  void SetInShading(bool inShading) override;
  // The interpreter's path as a rasteriser path in user space; subpaths of at most one point are dropped
  // when dropSinglePoints is set.
  static std::unique_ptr<RasterPath> ConvertPath(const PdfPath* path, bool dropSinglePoints);
  // ConvertPath of the state's path, which is then emptied when this paint is its last use.
  static std::unique_ptr<RasterPath> TakePath(PdfGraphicsState* state, bool dropSinglePoints);

  // ---- Tiling patterns (RasterOutputDevicePatterns.cpp) ---------------------------------------------------
  void FillTilingPattern(PdfGraphicsState* state, PdfContentInterpreter* interpreter, PdfValue* patternContent,
                         int paintType, PdfDictionary* resources, const double matrix[6], const double bbox[4],
                         int x0, int y0, int x1, int y1, double xStep, double yStep) override;

  // ---- Shadings (RasterOutputDeviceShadings.cpp) ----------------------------------------------------------
  // Smooth shadings are filled here, each pixel's colour computed from the shading's geometry.
  bool DrawsShadingsItself() override { return true; }
  bool FillFunctionShading(PdfGraphicsState* state, PdfFunctionShading* shading) override;
  bool FillAxialShading(PdfGraphicsState* state, PdfAxialShading* shading) override;
  bool FillRadialShading(PdfGraphicsState* state, PdfRadialShading* shading) override;
  bool FillTriangleMeshShading(PdfGraphicsState* state, PdfTriangleMeshShading* shading) override;
  bool FillPatchMeshShading(PdfGraphicsState* state, PdfPatchMeshShading* shading) override;
  // The colour's bytes as a fill of this device would have them (gray first, or R, G, B).
  void ColorBytes(const PdfColorSpace* space, const PdfColor& color, uint8_t out[3]) const;
  // The colour buffer over a mesh's device box within the clip (null when nothing is left), with the colour
  // table of parametric values tMin..tMax when there are functions.
  std::unique_ptr<RasterMeshColors> NewMeshColors(PdfGraphicsState* state, double xMin, double yMin, double xMax,
                                                  double yMax, const PdfShadingFunctions& functions,
                                                  const PdfColorSpace* space, double tMin, double tMax);
  // Fills the pixels the mesh painted with the buffer's colours; the solid fill colour comes back after.
  void FillMesh(PdfGraphicsState* state, std::unique_ptr<RasterMeshColors> colors);
  // The colours of the parameter t0..t1 in `entries` steps.
  std::vector<uint8_t> ParameterTable(const PdfColorSpace* space, double t0, double t1,
                                      const PdfShadingFunctions& functions, int32_t entries) const;
  // Fills the area with the colour source; the solid fill colour comes back after. While a shading's area is
  // asked for, clips to the area instead.
  void FillShadingArea(PdfGraphicsState* state, std::unique_ptr<RasterPattern> colors, RasterPath* area);
  bool ClipToShadingArea(PdfGraphicsState* state, PdfShading* shading) override;

  // ---- Text and glyphs (RasterOutputDeviceText.cpp) -------------------------------------------------------
  void DrawGlyph(PdfGraphicsState* state, double x, double y, double dx, double dy, double originX, double originY,
                 uint32_t code, int byteCount, const uint32_t* unicode, int unicodeCount) override;
  void SetType3GlyphScope(PdfResourceScope* scope) override { type3Scope_ = scope; }
  bool BeginType3Glyph(PdfGraphicsState* state, double x, double y, double dx, double dy, uint32_t code,
                       const uint32_t* unicode, int unicodeCount) override;
  void EndType3Glyph(PdfGraphicsState* state) override;
  void EndTextObject(PdfGraphicsState* state) override;
  void SetType3GlyphWidth(PdfGraphicsState* state, double wx, double wy) override;
  void SetType3GlyphBounds(PdfGraphicsState* state, double wx, double wy, double llx, double lly, double urx,
                           double ury) override;

  // ---- Images and masks (RasterOutputDeviceImages.cpp) ----------------------------------------------------
  void DrawImageMask(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width, int height, bool invert,
                     bool inlineImage) override;
  void SetSoftMaskFromImageMask(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width, int height,
                                bool invert, bool inlineImage) override;
  void DrawImage(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width, int height,
                 PdfImageSampleMap* colorMap, const int* maskColors, bool inlineImage) override;
  void DrawMaskedImage(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width, int height,
                       PdfImageSampleMap* colorMap, PdfStream* maskStr, int maskWidth, int maskHeight,
                       bool maskInvert) override;
  void DrawSoftMaskedImage(PdfGraphicsState* state, PdfValue* ref, PdfStream* str, int width, int height,
                           PdfImageSampleMap* colorMap, PdfStream* maskStr, int maskWidth, int maskHeight,
                           PdfImageSampleMap* maskColorMap) override;

  // ---- Transparency groups and soft masks (RasterOutputDeviceTransparency.cpp) ----------------------------
  void BeginTransparencyGroup(PdfGraphicsState* state, const double bbox[4], PdfColorSpace* blendingColorSpace,
                              bool isolated, bool knockout, bool forSoftMask) override;
  void EndTransparencyGroup(PdfGraphicsState* state) override;
  void PaintTransparencyGroup(PdfGraphicsState* state, const double bbox[4]) override;
  void SetSoftMask(PdfGraphicsState* state, const double bbox[4], bool alpha, PdfFunction* transferFunction,
                   PdfColor* backdropColor) override;
  void ClearSoftMask(PdfGraphicsState* state) override;
  // Bounds on open groups: how deep they nest, and the pixels their bitmaps may hold together beyond two
  // page bitmaps' worth.
  static constexpr int32_t kMaxGroupDepth = 32;
  static constexpr int64_t kGroupPixelBudget = int64_t{32} << 20;

 protected:
  // Runs one pattern cell's content through the interpreter as a plain form with the cell matrix.
  // Overridable so that the tiling can be exercised without a document.
  virtual void DrawPatternCell(PdfGraphicsState* state, PdfContentInterpreter* interpreter, PdfValue* content,
                               PdfDictionary* resources, const double matrix[6], const double bbox[4]);

  // A rasteriser for a bitmap swapped in for a while (tile, group, Type 3 glyph): the current rasteriser's
  // screen, minimum line width and fill and stroke patterns, and the interpreter's line width, cap, join,
  // miter limit, dash and the current stroke adjustment, so that what is drawn into the bitmap looks as it
  // would on the page. Transfer stays the identity: the bitmap is composited onto the enclosing one through
  // that one's transfer, which so applies exactly once.
  std::unique_ptr<RasterRenderer> NewSwappedRenderer(RasterBitmap* bitmap, bool antialias, PdfGraphicsState* state);
  // Pixels held by the bitmaps of the open groups.
  int64_t GroupPixelsInUse() const;
  // Ends the innermost group when still open and takes it off the stack; null when there is none or it has
  // no bitmap to paint or mask with.
  std::unique_ptr<RasterTransparencyGroup> PopGroup(PdfGraphicsState* state);
  // The interpreter's line parameters and dash applied to a rasteriser.
  static void ApplyLineState(RasterRenderer* renderer, PdfGraphicsState* state);
  static void ApplyDash(RasterRenderer* renderer, PdfGraphicsState* state);

  // Replaces the pattern work left on this page (tests drive the bound with smaller figures).
  void SetPatternWorkLeft(int64_t units) { patternWorkLeft_ = units; }
  // The spans one text clip of Type 3 glyph shapes may hold (tests lower it).
  int64_t type3ClipSpanLimit_ = RasterSpanCollector::kMaxSpans;
  // Work done while a pattern cell is drawn counts against the page's pattern work, so that a costly cell
  // drawn again and again is stopped by what it does, not by how often it is drawn.
  // An operation (a path drawn or clipped, a glyph, an image, a save) costs about a thousand pixels composited,
  // a path point or an image sample a few.
  static constexpr int64_t kCellOperationWork = 1024;
  static constexpr int64_t kCellPointWork = 16;
  void ChargeCellWork(int64_t units) {
    if (patternDepth_ > 0) patternWorkLeft_ -= units;
  }
  void ChargeCellPath(const RasterPath& path) { ChargeCellWork(kCellOperationWork + kCellPointWork * path.GetCount()); }
  void ChargeCellImage(int width, int height) {
    ChargeCellWork(kCellOperationWork + int64_t{width > 0 ? width : 0} * (height > 0 ? height : 0));
  }
  // Takes count times each units of the page's pattern work (each above 0); false when too little is left,
  // which standard error is told once a page.
  bool SpendPatternWork(int64_t count, int64_t each);
  // What a pattern cell drawn into a tile at (tileX, tileY) depends on, as bytes to compare; empty when its tile
  // cannot be kept (a colour that is not solid, content that is not a stream).
  std::string PatternTileKey(PdfGraphicsState* state, PdfContentInterpreter* interpreter, PdfValue* content,
                             PdfDictionary* resources, const double m[6], const double bbox[4], double xStep,
                             double yStep, double tileX, double tileY, int64_t tileWidth, int64_t tileHeight);
  // The kept tile of this key that a fill in the resource scope of this serial may use, taken out of the list;
  // null when none is kept.
  std::shared_ptr<RasterKeptTile> TakeKeptTile(const std::string& key, uint64_t scope);
  // Puts a tile first in the list, dropping the least recently used ones beyond the bounds.
  void KeepTile(std::shared_ptr<RasterKeptTile> tile);

  // Reads the halftone kind and parameters for a resolution from the engine settings.
  void SetupHalftoneSettings(double hDPI, double vDPI);
  // Cuts width and height to kMaxPagePoints at the resolution and sets pageSizeLimited.
  void LimitPageSize(double hDPI, double vDPI, int32_t* width, int32_t* height);
  // A new rasteriser for the page bitmap, with the engine's minimum line width.
  std::unique_ptr<RasterRenderer> NewPageRenderer();
  std::unique_ptr<RasterBitmap> NewPageBitmap(int32_t width, int32_t height);

  // The lazy font load before the next glyph, and the fill of one cached Type 3 glyph.
  void LoadFont(PdfGraphicsState* state);
  // Tells, once a page, that the text of font is not drawn, and why.
  void NoteUndrawnFont(const PdfFont* font, const char* reason);
  // The soft mask of an image as a reduced mask when it is far finer than the device shows it (read now, or
  // kept from an earlier draw of the same image on this page); null when it is drawn at full size.
  const RasterReducedMask* ReducedSoftMask(PdfValue* ref, PdfStream* maskStr, int32_t maskWidth, int32_t maskHeight,
                                           PdfImageSampleMap* maskColorMap, const double m[6]);
  void DrawCachedType3Glyph(PdfGraphicsState* state, RasterType3GlyphCache* cache, int32_t slot);
  // Type 3 text as a clip (RasterOutputDeviceType3Clip.cpp). The text object's clip of glyph shapes for the
  // current rasteriser, made on its first glyph; null when the text object began on another rasteriser.
  RasterType3Clip* Type3ClipForText();
  // Pixels held by the canvases of the open text clips.
  int64_t Type3CanvasPixelsInUse() const;
  // Swaps the text clip's canvas in for drawing one glyph's shape, shifting the interpreter's transform to it;
  // the rasteriser it returns draws there until EndType3Capture takes the shape and swaps back.
  std::unique_ptr<RasterRenderer> BeginType3Capture(PdfGraphicsState* state, RasterType3CaptureSaved* saved);
  void EndType3Capture(PdfGraphicsState* state, RasterRenderer* capture, const RasterType3CaptureSaved& saved);
  // Ends a text object that showed Type 3 glyphs in mode 7: its clip is their shapes and its glyph outlines.
  void ClipToType3Text();
  // Tells, once a page, that Type 3 text used as a clip lost glyphs to a bound.
  void NoteType3ClipBound(const char* reason);

  // Fields of the device (text, image and transparency operations use them too).
  int32_t textEnabled_ = 1;
  bool pageSizeLimited_ = false;
  bool pageFailed_ = false;
  bool pageTooLarge_ = false;
  int32_t refusedWidth_ = 0;
  int32_t refusedHeight_ = 0;
  int32_t maxPageWidth_ = INT32_MAX;
  int32_t maxPageHeight_ = INT32_MAX;
  RasterPixelFormat pixelFormat_;
  int32_t rowPad_;
  bool bitmapTopDown_;
  bool pageRowsInFileOrder_ = false;
  bool pageBitmapInFileOrder_ = false;  // how the current page bitmap was made
  // After a finished page in file order: every pixel outside paperDirty_ (x0, y0, x1, y1) is paper colour.
  bool paperOutsideDirty_ = false;
  int32_t paperDirty_[4] = {0, 0, -1, -1};
  // The blocks of eight pixels the page's writers drew (RasterRenderer::SetDrawnBlocks), so that flattening
  // and the next page's clear visit only those; null when the marks do not fit the page bitmap.
  std::vector<uint8_t> drawnBlocks_;
  uint8_t* DrawnBlocks();
  bool allowAntialias_;
  bool vectorAntialias_;
  bool reverseVideo_;
  uint8_t paperColor_[3];
  RasterHalftoneSettings halftoneSettings_;
  PdfXrefTable* xref_ = nullptr;

  std::unique_ptr<RasterBitmap> pageBitmap_;
  std::unique_ptr<RasterRenderer> pageRenderer_;
  RasterBitmap* bitmap_ = nullptr;      // the bitmap drawn into now (page, tile, group or glyph)
  RasterRenderer* renderer_ = nullptr;  // its rasteriser

  std::unique_ptr<RasterFontEngine> fontEngine_;  // none until StartDocument
  std::shared_ptr<RasterType3GlyphCache> type3Caches_[kMaxType3Caches];  // most recently used first
  int32_t type3CacheCount_ = 0;
  std::unique_ptr<RasterType3GlyphFrame> type3GlyphStack_;
  bool type3WidthSeen_ = false;
  PdfResourceScope* type3Scope_ = nullptr;  // told for the next Type 3 glyph only
  RasterFont* font_ = nullptr;  // belongs to the font engine's cache
  int32_t fontSubstitute_ = -1;  // the substitute index of font_'s file, -1 when it is the font's own
  std::vector<PdfRef> undrawnFonts_;  // the fonts this page's notices name
  bool needFontUpdate_ = false;
  std::unique_ptr<RasterPath> textClipPath_;
  std::unique_ptr<RasterType3Clip> type3Clip_;  // the shapes of Type 3 glyphs in the text clip, when any
  bool type3ClipNoticed_ = false;
  // The canvas of the last text clip, cleared, for the next one of its size; and the canvas pixels the page's
  // text clips have cleared so far, bounded as pattern work is.
  std::unique_ptr<RasterBitmap> type3CanvasSpare_;
  int64_t type3CanvasWork_ = 0;
  std::unique_ptr<RasterTransparencyGroup> groupStack_;

  // Soft masks of images reduced while decoded, kept for the page: most recently made last.
  std::vector<std::unique_ptr<RasterReducedMask>> reducedMasks_;
  // Soft-mask planes of the page's (or a group's) size, reused from one mask to the next.
  RasterMaskPlanes maskPlanes_;

  // Tiling-pattern work left on this page, whether its end was reported, and the nesting of pattern fills.
  int64_t patternWorkLeft_ = kPatternWorkFloor;
  bool patternStopReported_ = false;
  std::vector<std::string> pageNotices_;
  bool printNotices_ = true;
  int32_t patternDepth_ = 0;
  // A part of a pattern tile is being drawn (groups then keep the corner of their own box).
  bool drawingTilePart_ = false;
  // ClipToShadingArea is asking for a shading's area, and whether the shading gave one.
  bool clippingToShadingArea_ = false;
  bool shadingAreaClipped_ = false;
  int32_t pageNumber_ = 0;
  // Tiles of this page's pattern fills, most recently used first.
  std::vector<std::shared_ptr<RasterKeptTile>> keptTiles_;
};
