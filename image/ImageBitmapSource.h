// A device bitmap that a picture can be read from (with the palette the device realises for it): the image
// class's CreateFromBitmap reads its size and depth and then all its rows as a packed DIB.
#pragma once

#include <cstdint>

#include "image/WinBitmap.h"

class ImageBitmapSource {
 public:
  virtual ~ImageBitmapSource() = default;

  // Width, height and bits per pixel of the bitmap; false when there is none.
  virtual bool GetObject(int32_t* width, int32_t* height, uint32_t* bits) = 0;

  // Copies count rows from start (counted from the bottom) into bits in the layout that info's header gives,
  // filling info's colour table for palette depths. Returns the number of rows copied.
  virtual int32_t GetDIBits(uint32_t start, uint32_t count, void* bits, BITMAPINFO* info) = 0;
};
