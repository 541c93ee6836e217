// The PNG codec of the image container (format 4) over libpng: writes palette, gray and RGB pictures (with
// alpha when the picture has an alpha plane), with bKGD, pHYs and transparency, optionally interlaced; reads
// every PNG colour type and depth, interlaced or not, 16-bit samples kept to their high byte.
#pragma once

#include <cstdint>

#include "image/PixImage.h"

class PixImagePNG : public PixImage {
 public:
  // The codec option word (GetCodecOption (kPixPNG)): 1 writes Adam7-interlaced files; a decode sets it to 1
  // for an interlaced file and 0 otherwise.
  static constexpr uint32_t kInterlaced = 1;

  PixImagePNG() : PixImage(kPixPNG) {}

  // Reads a PNG from the stream's position.
  bool Decode(ImageStream* stream);
  // Writes the picture as a PNG at the stream's position; the picture itself is left as it was.
  bool Encode(ImageStream* stream);

  // Widens the first width pixels of a row from 2 to 4 bits per pixel in place, last pixel first.
  static void WidenTwoBitRow(uint8_t* row, int64_t width);
};
