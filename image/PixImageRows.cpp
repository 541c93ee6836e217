/*
 * Works on row buffers: flips a buffer's rows in place through one temporary row, and makes a
 * left-right mirrored copy of a byte plane.
 */
#include "image/PixImageRows.h"

#include <cstring>

#include "image/ImageAlloc.h"

bool PixFlipRows(uint8_t* rows, int64_t rowBytes, int64_t height) {
  uint8_t* temp = static_cast<uint8_t*>(ImageAlloc(rowBytes));
  if (!temp) return false;
  size_t n = static_cast<size_t>(rowBytes);
  // height / 2 pairs are exchanged, so the middle row of an odd height stays in place.
  for (int64_t i = 0; i < height / 2; ++i) {
    uint8_t* a = rows + i * rowBytes;
    uint8_t* b = rows + (height - 1 - i) * rowBytes;
    std::memcpy(temp, a, n);
    std::memcpy(a, b, n);
    std::memcpy(b, temp, n);
  }
  ImageFree(temp);
  return true;
}

uint8_t* PixMirrorPlane(const uint8_t* plane, int64_t width, int64_t height) {
  uint8_t* mirrored = static_cast<uint8_t*>(ImageAlloc(width * height));
  if (!mirrored) return nullptr;
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* s = plane + y * width;
    // d starts at the last byte of the output row and walks backwards.
    uint8_t* d = mirrored + y * width + width - 1;
    for (int64_t x = 0; x < width; ++x) *d-- = s[x];
  }
  return mirrored;
}
