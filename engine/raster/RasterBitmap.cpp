/*
 * Lays out one allocation as a 54-byte BMP header, the pixel rows and a spare tail, and converts
 * it in place to a BMP file. Each memory row is padded to rowPad, and the buffer reserves height
 * times that size rounded up to 4, so ToBmpFile can re-space rows to file padding without
 * reallocating. For bottom-up bitmaps data_ points at the last memory row with a negative stride.
 * The alpha plane is a separate allocation.
 */
#include "engine/raster/RasterBitmap.h"

#include <cstring>

#include "base/CheckedAlloc.h"
#include "image/WinBitmap.h"

namespace {

int32_t BitCountOf(RasterPixelFormat format) {
  switch (format) {
    case kMono1:
      return 1;
    case kMono8:
      return 8;
    default:
      return 24;
  }
}

// Unpadded bytes of one row for a width, in 64 bits; 0 or less means no rows.
int64_t RowBytesFor(RasterPixelFormat format, int64_t width) {
  // The -1 marks a bitmap without rows; e.g. width 10 in kMono1 gives (10 + 7) / 8 = 2 bytes.
  if (width <= 0) return -1;
  switch (format) {
    case kMono1:
      return (width + 7) / 8;
    case kMono8:
      return width;
    default:
      return 3 * width;
  }
}

// Row bytes of the file: rounded up to 4, 0 for no rows.
int64_t PaddedFileRow(int64_t rowSize) { return rowSize > 0 ? (rowSize + 3) / 4 * 4 : 0; }

// The row size in memory (rounded up to the row pad; 0 or less for no rows) and the whole buffer's size.
void BufferLayout(int32_t width, int32_t height, int32_t rowPad, RasterPixelFormat format, int64_t* row,
                  int64_t* total) {
  *row = RowBytesFor(format, width);
  // Rounds up to a multiple of pad: row 15 with pad 4 gives 18 - 18 % 4 = 16; the total then
  // reserves each such row rounded up again to 4.
  if (*row > 0) {
    const int64_t pad = rowPad < 1 ? 1 : rowPad;
    *row = (*row + pad - 1) - ((*row + pad - 1) % pad);
  }
  *total = RasterBitmap::kHeaderSize + static_cast<int64_t>(height) * PaddedFileRow(*row) + RasterBitmap::kSpareBytes;
}

}  // namespace

bool RasterBitmap::Fits(int32_t width, int32_t height, int32_t rowPad, RasterPixelFormat format) {
  // Sizes are worked out in 64 bits and held to the int32 limit, since the allocation takes a
  // 32-bit count; e.g. width 5, kBgr8, rowPad 8 gives row 16 and total 54 + 16 x height + 102400.
  if (height <= 0 || format < kMono1 || format > kBgr8) return false;
  int64_t row = 0, total = 0;
  BufferLayout(width, height, rowPad, format, &row, &total);
  return row <= 0x7fffffff && total <= 0x7fffffff;
}

RasterBitmap::RasterBitmap(int32_t width, int32_t height, int32_t rowPad, RasterPixelFormat format, bool withAlpha,
                           bool topDown, bool zeroed)
    : width_(width), height_(height), format_(format), topDown_(topDown) {
  if (!Fits(width, height, rowPad, format)) throw AllocException();
  int64_t row = 0, total = 0;
  BufferLayout(width, height, rowPad, format, &row, &total);

  hasRows_ = row > 0;
  rowSize_ = hasRows_ ? static_cast<int32_t>(row) : -1;
  buffer_ = static_cast<uint8_t*>(zeroed ? CheckedAllocZeroed(static_cast<int32_t>(total))
                                         : CheckedAlloc(static_cast<int32_t>(total)));
  data_ = buffer_ + kHeaderSize;
  // rowSize_ is still positive here (or -1), so the header gets the unsigned row size.
  WriteBmpHeader(buffer_, BitCountOf(format), width, height, rowSize_);
  // Bottom-up: row y = 0 sits at the last memory row and each following row lies rowSize_ bytes
  // lower, so y counts from the top in both orders.
  if (!topDown && hasRows_) {
    data_ += static_cast<int64_t>(rowSize_) * (height - 1);
    rowSize_ = -rowSize_;
  }
  if (withAlpha) {
    // The constructor has not finished, so the destructor will not run; the buffer is freed here
    // before the exception passes on.
    try {
      alpha_ = static_cast<uint8_t*>(CheckedAllocArray(width, height));
    } catch (...) {
      CheckedFree(buffer_);
      throw;
    }
  }
}

RasterBitmap::~RasterBitmap() {
  CheckedFree(buffer_);
  CheckedFree(alpha_);
}

void RasterBitmap::WriteBmpHeader(uint8_t* buffer, int32_t bitCount, int32_t width, int32_t height,
                                  int32_t rowSize) {
  const int64_t imageSize = static_cast<int64_t>(height > 0 ? height : 0) * PaddedFileRow(rowSize);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfSize = static_cast<uint32_t>(kHeaderSize + imageSize);
  file.bfOffBits = kHeaderSize;
  BITMAPINFOHEADER info{};
  info.biSize = sizeof(BITMAPINFOHEADER);
  info.biWidth = width;
  // A positive height declares bottom-up rows, the order ToBmpFile leaves the rows in.
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = static_cast<uint16_t>(bitCount);
  info.biCompression = BI_RGB;
  info.biSizeImage = static_cast<uint32_t>(imageSize);
  std::memcpy(buffer, &file, sizeof(file));
  std::memcpy(buffer + sizeof(file), &info, sizeof(info));
}

int32_t RasterBitmap::FileRowBytes() const { return static_cast<int32_t>(PaddedFileRow(GetRowBytes())); }

int32_t RasterBitmap::BmpFileSize() const { return kHeaderSize + height_ * FileRowBytes(); }

void RasterBitmap::GetPixel(int32_t x, int32_t y, uint8_t* out) const {
  if (!hasRows_ || x < 0 || x >= width_ || y < 0 || y >= height_) return;
  const uint8_t* row = data_ + static_cast<int64_t>(y) * rowSize_;
  switch (format_) {
    case kMono1:
      // Bit 0x80 of each byte is the leftmost pixel; e.g. x = 10 tests byte 1 with mask 0x20.
      out[0] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      break;
    case kMono8:
      out[0] = row[x];
      break;
    case kRgb8:
      std::memcpy(out, row + 3 * static_cast<int64_t>(x), 3);
      break;
    case kBgr8: {
      const uint8_t* p = row + 3 * static_cast<int64_t>(x);
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
      break;
    }
  }
}

uint8_t RasterBitmap::GetAlpha(int32_t x, int32_t y) const {
  // A deferred plane is not read: its bytes are still 0 but count as 255.
  if (!alpha_ || alphaDeferredOpaque_) return 255;
  return alpha_[static_cast<int64_t>(y) * width_ + x];
}

void RasterBitmap::WriteDeferredOpaqueAlpha() const {
  alphaDeferredOpaque_ = false;
  std::memset(alpha_, 255, static_cast<size_t>(width_) * static_cast<size_t>(height_));
}

uint8_t* RasterBitmap::ToBmpFile() {
  // The marker makes repeat calls harmless, since the rows are already re-spaced and flipped.
  if (converted_ == kConvertedMarker) return buffer_;
  converted_ = kConvertedMarker;
  if (!hasRows_) return buffer_;
  const int32_t l = GetRowBytes();
  const int32_t n = FileRowBytes();
  uint8_t* rows = buffer_ + kHeaderSize;
  uint8_t* scratch = static_cast<uint8_t*>(CheckedAlloc(n));
  // n is l rounded up to 4, never smaller; e.g. width 5 in kBgr8 with rowPad 1 gives l = 15 and n
  // = 16, while any rowPad that is a multiple of 4 leaves n = l and nothing moves.
  if (n > l) {
    // Re-space from the last row up so that no row is overwritten before it has moved; the pad bytes are
    // zeroed so that identical pages give identical files.
    for (int32_t i = height_ - 1; i >= 0; --i) {
      // A row's old and new places can overlap, hence the copy through scratch.
      std::memcpy(scratch, rows + static_cast<int64_t>(i) * l, l);
      uint8_t* dst = rows + static_cast<int64_t>(i) * n;
      std::memcpy(dst, scratch, l);
      std::memset(dst + l, 0, n - l);
    }
  }
  // Memory rows of a bottom-up bitmap already run in file order.
  if (topDown_) {
    for (int32_t i = 0; i < height_ / 2; ++i) {
      uint8_t* a = rows + static_cast<int64_t>(i) * n;
      uint8_t* b = rows + static_cast<int64_t>(height_ - 1 - i) * n;
      std::memcpy(scratch, a, n);
      std::memcpy(a, b, n);
      std::memcpy(b, scratch, n);
    }
  }
  CheckedFree(scratch);
  return buffer_;
}
