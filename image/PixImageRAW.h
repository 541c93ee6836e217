// The RAW codec of the image container (format 19): camera raw files read into a 24-bit picture through LibRaw
// over the image stream (interpolation quality from the codec option's low two bits). It cannot write.
#pragma once

#include <cstdint>

#include "image/PixImage.h"

class PixImageRAW : public PixImage {
 public:
  PixImageRAW() : PixImage(kPixRAW) {}

  bool Decode(ImageStream* stream);
  // Always false: with a stream, "Save RAW not supported".
  bool Encode(ImageStream* stream);

 private:
  const char* DecodeRaw(ImageStream* stream);
};
