// What the rasteriser needs of a font at one glyph transform: glyph bitmaps by character code at a
// quarter-pixel offset. The font engine's fonts implement it.
#pragma once

#include <cstdint>

#include "engine/raster/RasterGlyphBitmap.h"

class RasterFont {
 public:
  virtual ~RasterFont() = default;

  // The glyph of code with its origin xFraction / 4 and yFraction / 4 of a pixel (0..3 each) right of and
  // below the pixel it is drawn at. False when the font has no glyph for the code; otherwise out describes
  // the bitmap, whose data stays valid until the next call on this font unless out->freeData hands it over.
  virtual bool GetGlyph(int32_t code, int32_t xFraction, int32_t yFraction, RasterGlyphBitmap* out) = 0;
};
