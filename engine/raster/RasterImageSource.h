// How image masks and images reach the rasteriser: row callbacks that deliver the picture top row first,
// and the window of the scaled picture that a drawing actually needs.
#pragma once

#include <cstdint>

#include "engine/raster/RasterTypes.h"

// Writes the next mask row, one byte per source pixel: 0 leaves the page alone, anything else paints.
// Returns false when it has no row left; the rasteriser then treats the remaining rows as all 0.
using RasterImageMaskSource = bool (*)(void* data, uint8_t* row);

// Writes the next image row: width pixels of 1 byte (gray) or 3 bytes (R, G, B, whatever the bitmap's byte
// order) into colorRow and, for an image with alpha, width alpha bytes into alphaRow. Returns false when it
// has no row left; the rows it did not deliver are then not drawn, so the page under them shows as it was
// (a scaled row whose source rows were only partly delivered is left out as well).
using RasterImageSource = bool (*)(void* data, uint8_t* colorRow, uint8_t* alphaRow);

// The part [x0, x1) x [y0, y1) of a scaled picture that is computed: a picture scaled far beyond the page
// is only ever built where the page and its clip can show it.
struct RasterScaleWindow {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t Width() const { return x1 - x0; }
  int32_t Height() const { return y1 - y0; }
  bool IsEmpty() const { return x1 <= x0 || y1 <= y0; }
};

// The visible part of an upright or vertically flipped picture: its top-left device pixel, the window of the
// scaled picture (of scaledW x scaledH) that lands there (rows counted before the flip), and how that part
// relates to the clip (kClipAllOutside when nothing of it can be seen).
struct RasterUprightView {
  int32_t x0 = 0, y0 = 0;
  int32_t scaledW = 0, scaledH = 0;
  bool flipped = false;
  RasterScaleWindow window;
  RasterClipResult clip = kClipAllOutside;
};
