// A glyph rendered for one code at one sub-pixel position, as a font hands it to the rasteriser: coverage
// bytes (anti-aliased) or bits, with the position of the glyph origin inside the bitmap.
#pragma once

#include <cstdint>
#include <memory>

#include "base/CheckedAlloc.h"

struct RasterGlyphDataFree {
  void operator()(uint8_t* p) const { CheckedFree(p); }
};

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
  // Set when the glyph owns data (a block from the checked allocators) and frees it with itself; a glyph
  // from a cache borrows its data.
  std::unique_ptr<uint8_t[], RasterGlyphDataFree> owned;

  bool OwnsData() const { return owned != nullptr; }
  // Takes over a block from the checked allocators as the glyph's data.
  void Own(uint8_t* block) {
    owned.reset(block);
    data = block;
  }
  // The same glyph, its data borrowed from this one.
  RasterGlyphBitmap Borrowed() const { return {x, y, width, height, antiAliased, data, nullptr}; }
};
