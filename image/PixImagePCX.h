// The PCX codec of the image container (format 8, and 21 for DCX): writes one run-length coded PCX picture;
// reads PCX pictures of 1 to 4 planes and the pages of DCX containers.
#pragma once

#include <cstdint>

#include "image/PixImage.h"

class PixImagePCX : public PixImage {
 public:
  PixImagePCX() : PixImage(kPixPCX) {}

  bool Encode(ImageStream* stream);
  // Reads a PCX picture, or the page of a DCX container that the frame field selects.
  bool Decode(ImageStream* stream);

  // Pixels of one single-plane line of 1, 2, 4 or 8 bits (pixels holds bytesPerLine x 8 entries).
  static bool UnpackPixels(uint8_t* pixels, const uint8_t* data, uint32_t bytesPerLine, uint32_t planes,
                           uint32_t bits);
  // Pixels of up to four 1-bit planes, plane i giving bit i of each index.
  static bool PlanesToPixels(uint8_t* pixels, const uint8_t* data, uint32_t bytesPerLine, uint32_t planes,
                             uint32_t bits);

  static constexpr uint32_t kDcxMagic = 0x3ADE68B1;
  static constexpr uint32_t kDcxMaxPages = 1024;

 private:
  // Reads the picture whose header starts at the stream's position; null or the failure message.
  const char* ReadPicture(ImageStream* stream, uint32_t type);
};
