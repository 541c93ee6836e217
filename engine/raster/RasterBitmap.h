// The rasteriser's pixel store in one of four pixel formats. The pixels live inside a buffer that already
// begins with a BMP file header, so a finished page becomes an in-memory BMP file in place (ToBmpFile).
#pragma once

#include <cstdint>

// Pixel formats: 1-bit gray (bit 0x80 leftmost), 8-bit gray, 24-bit R,G,B and 24-bit B,G,R (BMP order).
enum RasterPixelFormat : int32_t {
  kMono1 = 0,
  kMono8 = 1,
  kRgb8 = 2,
  kBgr8 = 3,
};

// Colour components the rasteriser carries per pixel in a format: 1 for the gray formats, 3 otherwise.
inline int32_t RasterComponentCount(RasterPixelFormat format) { return format == kRgb8 || format == kBgr8 ? 3 : 1; }

class RasterBitmap {
 public:
  static constexpr int32_t kHeaderSize = 54;       // file header + information header
  static constexpr int32_t kSpareBytes = 102400;   // slack after the rows, not part of the file
  static constexpr int32_t kConvertedMarker = 888;

  // Rows are padded in memory to a multiple of rowPad bytes (below 1 counts as 1). Throws AllocException
  // for a height of 0 or less and for any size that does not fit the signed 32-bit byte counts of the
  // buffer. A width of 0 or less gives a bitmap without rows (row size -1). Pixels are not initialised,
  // unless zeroed: then every pixel and pad byte is 0 (memory the system hands out clear is not written,
  // so the untouched parts of a large bitmap cost nothing); an alpha plane is never initialised.
  RasterBitmap(int32_t width, int32_t height, int32_t rowPad, RasterPixelFormat format, bool withAlpha,
               bool topDown, bool zeroed = false);
  // True when a bitmap of this size and format fits the signed 32-bit byte counts the constructor demands
  // (a height of 1 or more; the width may be 0 or less, for a bitmap without rows).
  static bool Fits(int32_t width, int32_t height, int32_t rowPad, RasterPixelFormat format);
  ~RasterBitmap();
  RasterBitmap(const RasterBitmap&) = delete;
  RasterBitmap& operator=(const RasterBitmap&) = delete;

  // Reads pixel (x, y) into out: one byte for the gray formats (255 or 0 for kMono1), R, G, B for the
  // colour formats. Out-of-range coordinates write nothing.
  void GetPixel(int32_t x, int32_t y, uint8_t* out) const;
  // Alpha of pixel (x, y); callers pass in-range coordinates. A bitmap without alpha plane gives 255.
  uint8_t GetAlpha(int32_t x, int32_t y) const;

  // Writes the 54 header bytes of a BMP file whose rows hold rowSize bytes each before 4-byte padding
  // (a row size of 0 or less means no rows).
  static void WriteBmpHeader(uint8_t* buffer, int32_t bitCount, int32_t width, int32_t height, int32_t rowSize);

  // Turns the buffer into a complete bottom-up BMP file with 4-byte rows (pad bytes zero) and returns its
  // start; a second call returns the same pointer and changes nothing. The pixel addressing of the bitmap
  // is invalid afterwards until the page is cleared again.
  uint8_t* ToBmpFile();
  // Byte length of the BMP file: 54 + height x (row bytes rounded up to 4).
  int32_t BmpFileSize() const;

  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  // Bytes from one row to the next; negative for bottom-up rows; -1 for a bitmap without rows.
  int32_t GetRowSize() const { return rowSize_; }
  RasterPixelFormat GetFormat() const { return format_; }
  // Start of the top row.
  uint8_t* GetData() const { return data_; }
  // Alpha plane, width x height bytes, or null.
  uint8_t* GetAlphaPlane() const {
    if (alphaDeferredOpaque_) WriteDeferredOpaqueAlpha();
    return alpha_;
  }
  // A plane whose bytes are all 0 is declared opaque without writing it: it reads as 255 everywhere, and
  // the first GetAlphaPlane writes the 255s. Saves two passes over a finished page that nobody reads.
  void DeferOpaqueAlpha() { alphaDeferredOpaque_ = alpha_ != nullptr; }
  bool IsAlphaDeferredOpaque() const { return alphaDeferredOpaque_; }
  // True when the plane was deferred opaque: the deferral ends and the plane's bytes are all 0 as they are.
  bool TakeClearAlphaPlane() {
    const bool was = alphaDeferredOpaque_;
    alphaDeferredOpaque_ = false;
    return was;
  }
  // False for a bitmap of width 0 or less.
  bool HasRows() const { return hasRows_; }
  // Lowest address of the pixel rows (the top row, or the bottom row when rows run bottom-up).
  uint8_t* GetRowsBase() const { return buffer_ + kHeaderSize; }
  // Pixel bytes of one row, without sign: |row size|, or 0 without rows.
  int32_t GetRowBytes() const { return hasRows_ ? (rowSize_ < 0 ? -rowSize_ : rowSize_) : 0; }

  // 0 after construction, kConvertedMarker once ToBmpFile has run; the page start puts it back to 0 when
  // it reuses the bitmap for the next page.
  int32_t GetConvertedMarker() const { return converted_; }
  void ResetConvertedMarker() { converted_ = 0; }

 private:
  int32_t FileRowBytes() const;
  void WriteDeferredOpaqueAlpha() const;

  int32_t converted_ = 0;
  uint8_t* buffer_ = nullptr;
  int32_t width_;
  int32_t height_;
  int32_t rowSize_ = -1;
  RasterPixelFormat format_;
  uint8_t* data_ = nullptr;
  uint8_t* alpha_ = nullptr;
  bool hasRows_ = false;
  bool topDown_ = true;
  mutable bool alphaDeferredOpaque_ = false;
};
