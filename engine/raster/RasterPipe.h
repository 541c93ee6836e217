// The pixel pipe: a record set up once per drawing operation that knows where the next pixel lies in the
// bitmap, its alpha plane, the soft mask and the group backdrop, where the source colour comes from, and
// which run step (chosen at set-up) combines source and destination.
#pragma once

#include <cstdint>

class RasterPattern;
class RasterRenderer;

// Rounded division of a product of two bytes by 255.
inline int32_t Div255(int32_t v) { return (v + (v >> 8) + 0x80) >> 8; }

// The top bit of each byte of v that is not 0, the others clear.
inline uint64_t RasterNonZeroBytes(uint64_t v) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return (((v & kLow7) + kLow7) | v) & ~kLow7;
}

// How the general step forms the result colour, by the pixel format's component count.
enum RasterPipeResultMode : int32_t {
  kOpaqueBlendMono = 0,
  kOpaqueBlendRgb = 1,
  kAlphaMono = 2,
  kAlphaRgb = 3,
  kAlphaBlendMono = 4,
  kAlphaBlendRgb = 5,
};

struct RasterPipe;
// A run step writes the pixel at the pipe's position and advances the pipe by one.
using RasterPipeStep = void (RasterRenderer::*)(RasterPipe* pipe);

struct RasterPipe {
  int32_t x = 0;  // column the next step writes
  int32_t y = 0;
  const RasterPattern* pattern = nullptr;  // asked per pixel; null when the colour is fixed
  uint8_t inputAlpha = 255;
  bool useShape = false;                   // shape scales the source alpha
  const uint8_t* sourceColor = nullptr;    // gray, or R, G, B, whatever the bitmap's byte order
  uint8_t patternColor[4] = {};
  uint8_t* backdropAlphaCursor = nullptr;  // group backdrop's alpha of this pixel, or null
  uint8_t* softMaskCursor = nullptr;       // soft mask byte of this pixel (only with a soft mask)
  uint8_t* destCursor = nullptr;           // the pixel's byte (kMono1) or first byte
  int32_t destBitMask = 0;                 // kMono1: the pixel's bit, 0x80 leftmost
  uint8_t* destAlphaCursor = nullptr;      // the bitmap's alpha of this pixel, or null
  uint8_t shape = 0;                       // coverage, set before each step when useShape
  bool opaque = false;                     // nothing about this operation is transparent
  RasterPipeResultMode resultMode = kOpaqueBlendMono;
  bool nonIsolatedGroup = false;           // apply the non-isolated group correction
  RasterPipeStep run = nullptr;
};

// What running rows of coverage through a pipe decides once per operation: whether full coverage is a plain
// copy of the colour, and for the coverage steps of the byte formats (run as whole rows) the transfer tables
// and the colour in the bitmap's byte order.
struct RasterShapeSetup {
  bool solid = false;
  int32_t components = 0;  // 1 or 3 when rows run whole, 0 when pixel by pixel
  const uint8_t* table[3] = {nullptr, nullptr, nullptr};
  uint8_t color[3] = {0, 0, 0};
  uint8_t transferred[3] = {0, 0, 0};  // the colour through the tables

  // For full coverage over an opaque pixel under the source alpha given: component c's result for each
  // destination value at [256 * c + value]. Null until enough pixels have asked for it to repay building
  // it (pixels: how many this call is for); then built once and kept while the alpha stays the same.
  const uint8_t* OverOpaque(uint8_t alpha, int32_t pixels) const;

 private:
  mutable int32_t overAlpha_ = -1;
  mutable int64_t overAsked_ = 0;
  mutable uint8_t over_[3 * 256];
};
