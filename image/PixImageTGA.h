// The TGA codec of the image container (format 7): writes 8-bit colour-mapped and 24- or 32-bit true-colour
// files, bottom-up and uncompressed; reads colour-mapped, true-colour and gray files, plain or run-length coded.
#pragma once

#include <cstdint>

#include "image/PixImage.h"

class PixByteReader;

class PixImageTGA : public PixImage {
 public:
  PixImageTGA() : PixImage(kPixTGA) {}

  bool Encode(ImageStream* stream);
  bool Decode(ImageStream* stream);

 private:
  // A run-length packet that the end of a row cut: its pixels continue on the next row.
  struct Packet {
    uint32_t left = 0;  // pixels still to come from it
    bool run = false;
    uint8_t value[4] = {0, 0, 0, 0};
  };
  // One file row into picture row y, pixel by pixel from the packets.
  void ExpandRleLine(PixByteReader& in, uint32_t depth, int64_t y, Packet& packet);
  void ExpandRawLine(PixByteReader& in, uint32_t depth, int64_t y);
  // Stores one pixel value of the file's depth at (x, y).
  void PutPixel(const uint8_t* value, uint32_t depth, uint8_t* row, int64_t x, int64_t y);
};
