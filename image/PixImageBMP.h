// The BMP codec of the image container (format 1): writes 1-, 4-, 8- and 24-bit files (32-bit when a true-colour
// picture carries alpha) and reads BMP files and bare DIBs with core, info, V4 and V5 headers, RLE8, RLE4 and bit
// fields. The image class also builds pictures from packed DIBs in memory through it.
#pragma once

#include <cstdint>

#include "image/PixImage.h"

class PixImageBMP : public PixImage {
 public:
  PixImageBMP() : PixImage(kPixBMP) {}

  // Writes the picture as a BMP file at the stream's position.
  bool Encode(ImageStream* stream);
  // Reads a BMP file (or a bare DIB without file header) from the stream's position.
  bool Decode(ImageStream* stream);
  // Reads and normalises the info header; leaves the stream where the palette starts.
  bool ReadInfoHeader(ImageStream* stream, BITMAPINFOHEADER* header);

  // Reads a packed DIB in memory as the image class's CreateFromDib does: type 0, 0 pixels per metre read as 72
  // dpi, no alpha plane, and true-colour pictures with an unknown compression left blank.
  bool DecodePackedDib(ImageStream* stream);

 private:
  enum class Source { kFile, kPackedDib };
  // Everything after the file header: returns null on success or the failure message ("" keeps Create's).
  const char* ReadDib(ImageStream* stream, int64_t start, uint32_t pixelOffset, Source source);
  void ReadPalette(ImageStream* stream, uint64_t storedEntries, bool coreEntries);
  // Rows of 1, 4, 8 or 24 bits stored as they are in memory.
  void ReadPlainRows(ImageStream* stream);
  // Rows of 16 or 32 bits turned into 24-bit pixels through the masks; 32-bit rows can also give alpha.
  bool ReadBitfieldRows(ImageStream* stream, uint32_t bits, const uint32_t masks[3], bool withAlpha);
  void UnpackRle(ImageStream* stream, bool rle4);
  // The picture row of the row-th row stored in the file (rows of top-down files go in from the top), or null.
  uint8_t* FileRow(int64_t row) const;

  // What the info header said beyond the normalised header: the masks of bit-field pictures.
  uint32_t masks_[3] = {0, 0, 0};
  bool haveMasks_ = false;
  bool topDown_ = false;
};
