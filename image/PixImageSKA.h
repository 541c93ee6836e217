// The SKA codec of the image container (format 18): a 9-byte header, a 256-entry RGB palette and one index byte
// per pixel, top row first.
#pragma once

#include <cstdint>

#include "image/PixImage.h"

class PixImageSKA : public PixImage {
 public:
  PixImageSKA() : PixImage(kPixSKA) {}

  // Writes a palette picture of 8 bits or fewer (smaller indexes are widened to bytes).
  bool Encode(ImageStream* stream);
  bool Decode(ImageStream* stream);

  static constexpr uint32_t kMaxSide = 0x7FFF;
  static constexpr uint8_t kBitsExponent = 3;
  static constexpr uint32_t kFixedField = 0x01000000;
};
