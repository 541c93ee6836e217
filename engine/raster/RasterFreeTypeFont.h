// A FreeType face at one glyph transform: a size object of its own on the shared face, the 16.16 transforms
// for glyph bitmaps and for outlines, and the load flags that the font's kind and the engine's settings
// call for.
#pragma once

#include <cstdint>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include "engine/raster/RasterFont.h"

class RasterFreeTypeFontFile;

class RasterFreeTypeFont final : public RasterFont {
 public:
  // Glyph bitmaps larger than this many pixels are not rendered: FreeType would allocate them whole, and the
  // glyph gives no bitmap instead (its outline can still be filled).
  static constexpr int64_t kMaxGlyphPixels = int64_t{1} << 26;
  // Pixel sizes FreeType takes (it clamps larger requests itself).
  static constexpr int32_t kMaxPixelSize = 0xFFFF;

  // The font of file at glyph matrix m and text matrix t. A size FreeType refuses leaves the font with an
  // empty box and no glyphs.
  RasterFreeTypeFont(RasterFreeTypeFontFile* file, const double m[4], const double t[4]);
  ~RasterFreeTypeFont() override;

  bool MakeGlyph(int32_t code, int32_t xFraction, int32_t yFraction, RasterGlyphBitmap* out) override;
  std::unique_ptr<RasterPath> GetGlyphPath(int32_t code) override;

  // The FT_LOAD_* flags of glyph bitmaps.
  int32_t GetLoadFlags() const { return loadFlags_; }
  // The pixel size set on the size object (0 when FreeType refused it).
  int32_t GetPixelSize() const { return pixelSize_; }
  // Text-space units per outline unit: the text matrix's vertical extent over the pixel size.
  double GetTextScale() const { return textScale_; }
  const FT_Matrix& GetGlyphTransform() const { return glyphTransform_; }
  const FT_Matrix& GetOutlineTransform() const { return outlineTransform_; }

 private:
  // Outlines kept per glyph index, direct-mapped: a glyph drawn at another quarter-pixel position is its
  // outline moved and rendered again, not loaded (interpreted) again.
  static constexpr int32_t kOutlineSlots = 32;
  struct CachedOutline {
    FT_UInt index = 0;
    FT_Glyph glyph = nullptr;  // the outline at position 0, or null
  };

  // Makes this font's size the face's active one and sets the transform; false without a size.
  bool Activate(FT_Matrix* transform, FT_Vector* offset) const;
  // The outline of index at position 0, loaded or from the slot; null when it has none (a bitmap glyph) or
  // does not load.
  FT_Glyph OutlineAt(FT_UInt index);
  // Renders the glyph at xFraction quarter pixels into out, from its outline when it has one.
  bool RenderGlyph(FT_UInt index, int32_t xFraction, RasterGlyphBitmap* out);

  RasterFreeTypeFontFile* file_;
  FT_Face face_;
  FT_Size size_ = nullptr;
  int32_t pixelSize_ = 0;
  FT_Matrix glyphTransform_ = {0x10000, 0, 0, 0x10000};
  FT_Matrix outlineTransform_ = {0x10000, 0, 0, 0x10000};
  double textScale_ = 0;
  int32_t loadFlags_ = 0;
  CachedOutline outlines_[kOutlineSlots];
};
