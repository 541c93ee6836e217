// The WBMP codec of the image container (format 9): wireless bitmaps of type 0, one bit per pixel, top row
// first, with width and height as multi-byte integers.
#pragma once

#include <cstdint>

#include "image/PixImage.h"

class PixImageWBMP : public PixImage {
 public:
  PixImageWBMP() : PixImage(kPixWBMP) {}

  // Writes a 1-bit picture; other depths are refused.
  bool Encode(ImageStream* stream);
  bool Decode(ImageStream* stream);

  // A big-endian run of 7-bit groups, every byte but the last with bit 7 set; false at the end of the stream.
  static bool ReadMultiByte(ImageStream* stream, uint32_t* value);
  static bool WriteMultiByte(ImageStream* stream, uint32_t value);
};
