// The picture types of the device-independent bitmap layout (BMP files and in-memory DIBs), defined here so
// that the rasteriser, the image container and the conversion service share one packed little-endian layout.
#pragma once

#include <cstdint>

#pragma pack(push, 1)

// "BM" file header that precedes a DIB in a .bmp file: 14 bytes.
struct BITMAPFILEHEADER {
  uint16_t bfType;       // 0x4D42 ("BM")
  uint32_t bfSize;       // whole file size in bytes
  uint16_t bfReserved1;
  uint16_t bfReserved2;
  uint32_t bfOffBits;    // offset of the pixel rows from the start of the file
};

// OS/2 1.x core header: 12 bytes.
struct BITMAPCOREHEADER {
  uint32_t bcSize;
  uint16_t bcWidth;
  uint16_t bcHeight;
  uint16_t bcPlanes;
  uint16_t bcBitCount;
};

// The common DIB header: 40 bytes. A positive height means bottom-up rows.
struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};

// One palette entry of a DIB: blue, green, red, reserved.
struct RGBQUAD {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};

// One palette entry of a core-header DIB: blue, green, red.
struct RGBTRIPLE {
  uint8_t rgbtBlue;
  uint8_t rgbtGreen;
  uint8_t rgbtRed;
};

// Header followed by its palette.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

#pragma pack(pop)

static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(sizeof(BITMAPCOREHEADER) == 12);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(RGBQUAD) == 4);

// Compression codes of biCompression.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

// A colour as 0x00BBGGRR.
using COLORREF = uint32_t;
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) { return static_cast<uint8_t>(c & 0xff); }
constexpr uint8_t GetGValue(COLORREF c) { return static_cast<uint8_t>((c >> 8) & 0xff); }
constexpr uint8_t GetBValue(COLORREF c) { return static_cast<uint8_t>((c >> 16) & 0xff); }

// Bytes in one DIB row of the given width and depth: rows are padded to 4 bytes. Computed in 64 bits.
constexpr int64_t DibRowBytes(int64_t width, int64_t bitsPerPixel) {
  return ((width * bitsPerPixel + 31) / 32) * 4;
}
