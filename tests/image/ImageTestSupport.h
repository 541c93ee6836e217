// Helpers of the image container tests: random pictures of every depth, pixels as top-down RGB for comparison
// with outside tools, access to the protected record, and running Pillow over a batch of files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/PixImage.h"

namespace imagetest {

// Exposes the record and planes that tests check.
class TestImage : public PixImage {
 public:
  using PixImage::PixImage;
  PixImageInfo& info() { return Info; }
  BITMAPINFOHEADER& header() { return Header; }
};

// A picture of the given size and depth (1, 4, 8 or 24) with random pixels and, below 24 bits, a random palette
// of distinct colours.
void FillRandom(PixImage& image, uint32_t width, uint32_t height, uint32_t bits, uint32_t seed);

// Pixels as red, green, blue bytes, top row first.
std::vector<uint8_t> RgbTopDown(PixImage& image);

struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // top row first
  bool operator==(const RgbPicture&) const = default;
};
RgbPicture Picture(PixImage& image);

// Reads a raw dump "width height\n" followed by RGB bytes, as tests/image/pillow_ops.py writes it.
RgbPicture ReadRgbDump(const std::string& path);
// Reads a PBM, PGM or PPM (binary forms) into RGB.
RgbPicture ReadPnm(const std::string& path);

// The picture as a BMP file in memory (through EncodeMemory).
std::vector<uint8_t> EncodeBmp(PixImage& image);

// Stores a little-endian 32-bit value at a byte offset.
void PutLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);

// A packed DIB: a 40-byte info header with the given fields, then the palette and pixel bytes.
std::vector<uint8_t> MakeDib(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t colorsUsed,
                             const std::vector<uint8_t>& palette, const std::vector<uint8_t>& pixels,
                             int32_t pelsPerMeter = 0);
// The same DIB behind a 14-byte "BM" file header.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                             const std::vector<uint8_t>& palette, const std::vector<uint8_t>& pixels,
                             uint32_t colorsUsed = 0);

// Runs tests/image/pillow_ops.py over lines "input operation output"; true when it exited 0.
bool RunPillow(const std::string& scratch, const std::vector<std::string>& lines);

// The Debian Python that has Pillow.
std::string Python();

}  // namespace imagetest
