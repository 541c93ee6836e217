// The PSD codec of the image container (format 20): reads the composite picture of Photoshop documents (bitmap,
// gray, indexed, RGB, CMYK, multichannel, duotone and Lab; raw or PackBits; 8 or 16 bits), skipping layers. It
// cannot write.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/PixImage.h"

class PixImagePSD : public PixImage {
 public:
  PixImagePSD() : PixImage(kPixPSD) {}

  bool Decode(ImageStream* stream);
  // Always false, without a message.
  bool Encode(ImageStream* stream);

  // Unpacks PackBits source bytes into at most size bytes; returns how many were written.
  static size_t UnpackBits(const uint8_t* source, size_t count, uint8_t* destination, size_t size);

 private:
  const char* DecodeDocument(ImageStream* stream);
};
