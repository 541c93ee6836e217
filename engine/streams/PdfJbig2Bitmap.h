// A one-bit bitmap of the bi-level decoder: rows of (width + 7) / 8 bytes, most significant bit first, 1 = black,
// followed by one zero guard byte so that byte-wise shifting may read one byte past a row.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/streams/PdfJbig2Segment.h"

class PdfJbig2Bitmap : public PdfJbig2Segment {
 public:
  // The pixels are not cleared. Sizes outside width > 0, height > 0, height * row length < 0x7FFFFFFE throw
  // AllocException.
  PdfJbig2Bitmap(uint32_t number, int width, int height);
  PdfJbig2Bitmap(uint32_t number, const PdfJbig2Bitmap* other);
  ~PdfJbig2Bitmap() override;
  PdfJbig2SegmentType GetType() const override { return kJbig2Bitmap; }

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetLineSize() const { return line_; }
  uint8_t* GetData() { return data_; }
  const uint8_t* GetData() const { return data_; }
  uint8_t* Row(int y) { return data_ + static_cast<int64_t>(y) * line_; }
  const uint8_t* Row(int y) const { return data_ + static_cast<int64_t>(y) * line_; }

  void ClearToZero();
  void ClearToOne();
  // Every pixel to the pixel value (0 or 1).
  void Fill(int pixel) {
    if (pixel) {
      ClearToOne();
    } else {
      ClearToZero();
    }
  }
  // A new bitmap of w x h with the pixels of the rectangle at (x, y); pixels outside this one are 0.
  std::unique_ptr<PdfJbig2Bitmap> GetSlice(int x, int y, int w, int h) const;
  // Grows to newHeight rows, the new ones filled with pixel; nothing when not larger or too large.
  void Expand(int newHeight, int pixel);
  void DuplicateRow(int dst, int src);
  // Combines source into this bitmap with its top-left pixel at (x, y).
  void Combine(const PdfJbig2Bitmap* source, int x, int y, int op);

  int GetPixel(int x, int y) const {
    if (x < 0 || x >= width_ || y < 0 || y >= height_) return 0;
    return (data_[static_cast<int64_t>(y) * line_ + (x >> 3)] >> (7 - (x & 7))) & 1;
  }
  void SetPixel(int x, int y) { data_[static_cast<int64_t>(y) * line_ + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7)); }
  void ClearPixel(int x, int y) {
    data_[static_cast<int64_t>(y) * line_ + (x >> 3)] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
  }

 private:
  int width_;
  int height_;
  int line_;
  uint8_t* data_;
};

// Reads the pixels of one row left to right from a starting column; columns outside the row, and rows outside
// the bitmap, read as 0.
class PdfJbig2PixelReader {
 public:
  PdfJbig2PixelReader(const PdfJbig2Bitmap* bitmap, int x, int y) {
    if (bitmap && y >= 0 && y < bitmap->GetHeight()) {
      row_ = bitmap->Row(y);
      width_ = bitmap->GetWidth();
    }
    x_ = x;
  }
  int Next() {
    const int x = x_++;
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(width_)) return 0;
    return (row_[x >> 3] >> (7 - (x & 7))) & 1;
  }

 private:
  const uint8_t* row_ = nullptr;
  int width_ = 0;
  int x_ = 0;
};
