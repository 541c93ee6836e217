// The PDF blend modes other than Normal as functions on colour bytes (gray, or R, G, B), in 8-bit integer
// arithmetic, and the sixteen-entry table that the raster device indexes by blend mode.
#pragma once

#include <cstdint>

#include "engine/raster/RasterBitmap.h"

// Blends a source colour over a backdrop colour into out; reads and writes the components of the format
// (1 for the gray formats, 3 for the colour formats).
using RasterBlendFunction = void (*)(const uint8_t* src, const uint8_t* dest, uint8_t* blend,
                                     RasterPixelFormat format);

void BlendMultiply(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format);
void BlendScreen(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format);
void BlendOverlay(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format);
void BlendDarken(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format);
void BlendLighten(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format);
void BlendColorDodge(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format);
void BlendColorBurn(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format);
void BlendHardLight(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format);
void BlendSoftLight(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format);
void BlendDifference(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format);
void BlendExclusion(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format);
// The non-separable modes. On the gray formats Hue, Saturation and Color give the backdrop and Luminosity
// gives the source (a gray colour's luminosity is the colour itself).
void BlendHue(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format);
void BlendSaturation(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format);
void BlendColor(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format);
void BlendLuminosity(const uint8_t* src, const uint8_t* dest, uint8_t* blend, RasterPixelFormat format);

// Indexed by PDF blend mode 0..15; entry 0 (Normal) is null because the pipe does not blend then.
extern const RasterBlendFunction kRasterBlendFunctions[16];

// Helpers of the non-separable modes, exposed for testing. Luminance is 0.3 r + 0.59 g + 0.11 b truncated;
// ClipColor brings components that may lie outside 0..255 back into range around the luminance.
int32_t BlendLuminance(int32_t r, int32_t g, int32_t b);
void BlendClipColor(int32_t r, int32_t g, int32_t b, uint8_t out[3]);
