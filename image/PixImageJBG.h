// The JBG codec of the image container (format 16): bi-level JBIG images through JBIG-KIT, the dark colour
// always written as set bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/PixImage.h"

class PixImageJBG : public PixImage {
 public:
  PixImageJBG() : PixImage(kPixJBG) {}

  // Writes a 1-bit picture; other depths are refused.
  bool Encode(ImageStream* stream);
  bool Decode(ImageStream* stream);

  // JBIG-KIT's output callback: the bytes go to the stream given as file.
  static void WriteData(unsigned char* data, size_t length, void* stream);
};
