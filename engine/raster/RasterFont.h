// A loaded font file at one glyph transform, as the rasteriser and the raster device use it: glyph bitmaps by
// character code at a quarter-pixel offset, served from a glyph cache of its own, and glyph outlines for
// stroked and clipping text. The font engine's FreeType fonts implement it; stand-ins may override GetGlyph.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/raster/RasterGlyphBitmap.h"
#include "engine/raster/RasterPath.h"

class RasterFontFile;
class RasterGlyphCache;

class RasterFont {
 public:
  // Glyphs taller than this many pixels (and all one-bit glyphs) are positioned to a whole pixel.
  static constexpr int32_t kMaxFractionalHeight = 50;

  // A font of no font file and without a glyph cache.
  RasterFont();
  // A font of file with glyph matrix m (text space to device pixels) and text matrix t; holds one reference to
  // file for its whole life. The glyph box starts empty; the font's maker sets it and then calls InitCache.
  RasterFont(RasterFontFile* file, const double m[4], const double t[4], bool antiAliased);
  virtual ~RasterFont();
  RasterFont(const RasterFont&) = delete;
  RasterFont& operator=(const RasterFont&) = delete;

  // The glyph of code with its origin xFraction / 4 and yFraction / 4 of a pixel (0..3 each) right of and
  // below the pixel it is drawn at. False when the font has no glyph for the code; otherwise out describes
  // the bitmap, whose data stays valid until the next call on this font unless out owns it (handed over).
  // Glyphs come from the cache when it holds them and are rendered by MakeGlyph and kept there otherwise;
  // glyphs larger than the glyph box, and every glyph of a font without a cache, are handed over.
  virtual bool GetGlyph(int32_t code, int32_t xFraction, int32_t yFraction, RasterGlyphBitmap* out);
  // Renders the glyph afresh into a new block that out owns. False when there is none.
  virtual bool MakeGlyph(int32_t code, int32_t xFraction, int32_t yFraction, RasterGlyphBitmap* out);
  // The glyph's outline in text space, scaled by the font's text scale and relative to the glyph origin, or
  // null when the glyph has none.
  virtual std::unique_ptr<RasterPath> GetGlyphPath(int32_t code);

  // Sizes the glyph cache from the glyph box. A box whose largest glyphs would be too large to cache
  // leaves the font without a cache, so that its glyphs are rendered each time instead.
  void InitCache();

  // Same file object and exactly the same glyph and text matrices.
  bool Matches(const RasterFontFile* file, const double m[4], const double t[4]) const;

  RasterFontFile* GetFontFile() const { return fontFile_; }
  const double* GetMatrix() const { return matrix_; }
  const double* GetTextMatrix() const { return textMatrix_; }
  bool IsAntiAliased() const { return antiAliased_; }
  // Whether glyphs are placed to a quarter pixel horizontally (small anti-aliased glyphs); otherwise, and
  // always vertically, they are placed on whole pixels.
  bool PlacesByQuarterPixel() const { return antiAliased_ && glyphHeight_ <= kMaxFractionalHeight; }
  // Device-pixel box of every glyph relative to its origin (y downward).
  int32_t GetXMin() const { return xMin_; }
  int32_t GetYMin() const { return yMin_; }
  int32_t GetXMax() const { return xMax_; }
  int32_t GetYMax() const { return yMax_; }
  // Largest glyph the cache takes: the box with a pixel of slack on each side.
  int32_t GetGlyphWidth() const { return glyphWidth_; }
  int32_t GetGlyphHeight() const { return glyphHeight_; }
  // The glyph cache, or null when the font has none.
  const RasterGlyphCache* GetCache() const { return cache_.get(); }

 protected:
  // Sets the glyph box; coordinates are clamped to the rasteriser's integer range.
  void SetGlyphBox(int64_t xMin, int64_t yMin, int64_t xMax, int64_t yMax);

 private:
  RasterFontFile* fontFile_ = nullptr;
  double matrix_[4] = {1, 0, 0, 1};
  double textMatrix_[4] = {1, 0, 0, 1};
  bool antiAliased_ = false;
  int32_t xMin_ = 0, yMin_ = 0, xMax_ = 0, yMax_ = 0;
  int32_t glyphWidth_ = 3, glyphHeight_ = 3;
  std::unique_ptr<RasterGlyphCache> cache_;
};
