// A glyph rendered for one code at one sub-pixel position, as a font hands it to the rasteriser: coverage
// bytes (anti-aliased) or bits, with the position of the glyph origin inside the bitmap.
#pragma once

#include <cstdint>

struct RasterGlyphBitmap {
  // Offset of the glyph origin inside the bitmap: the top-left pixel lands at (origin x - x, origin y - y).
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  // Anti-aliased: one coverage byte per pixel, rows of width bytes. Otherwise one bit per pixel, bit 0x80
  // leftmost, rows of (width + 7) / 8 bytes.
  bool antiAliased = false;
  uint8_t* data = nullptr;
  // The receiver frees data (a block from the checked allocators) once it has drawn the glyph.
  bool freeData = false;
};
