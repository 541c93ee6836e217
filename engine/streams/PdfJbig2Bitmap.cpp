/*
 * Stores a packed one-bit bitmap as one allocation of height rows followed by a guard byte, and
 * copies pixels between bitmaps a byte at a time. Construction and Expand check sizes against the
 * same bound, so the int byte count never overflows. Combine clips the source to this bitmap using
 * 64-bit arithmetic, then builds each destination byte from up to two source bytes, which is why a
 * row may be read one byte past its end. GetSlice copies a rectangle out by combining this bitmap
 * into a cleared one at the negated offset.
 */
#include "engine/streams/PdfJbig2Bitmap.h"

#include <climits>
#include <cstring>

#include "base/CheckedAlloc.h"

namespace {

// The row length rounds the width up to whole bytes: width 10 gives 2 bytes, and height 3 then
// needs 3 x 2 + 1 = 7 bytes. The height test keeps that product, guard byte included, below
// 0x7FFFFFFE.
int32_t CheckedSize(int width, int height, int* line) {
  if (width <= 0 || height <= 0) throw AllocException();
  *line = static_cast<int>((static_cast<int64_t>(width) + 7) >> 3);
  if (*line <= 0 || height >= (0x7FFFFFFE - 1) / *line) throw AllocException();
  return height * *line + 1;  // plus the guard byte
}

}  // namespace

PdfJbig2Bitmap::PdfJbig2Bitmap(uint32_t number, int width, int height)
    : PdfJbig2Segment(number), width_(width), height_(height) {
  const int32_t size = CheckedSize(width, height, &line_);
  // Only the guard byte is set here; the pixels keep whatever the allocation holds until a Clear
  // or Fill.
  data_ = static_cast<uint8_t*>(CheckedAlloc(size));
  data_[size - 1] = 0;
}

PdfJbig2Bitmap::PdfJbig2Bitmap(uint32_t number, const PdfJbig2Bitmap* other)
    : PdfJbig2Segment(number), width_(other->width_), height_(other->height_), line_(other->line_) {
  // The source passed the same size checks, so this product cannot overflow; the guard byte is
  // copied along with the pixels.
  const int32_t size = height_ * line_ + 1;
  data_ = static_cast<uint8_t*>(CheckedAlloc(size));
  std::memcpy(data_, other->data_, static_cast<size_t>(size));
}

PdfJbig2Bitmap::~PdfJbig2Bitmap() { CheckedFree(data_); }

// Both clears stop before the guard byte, so it stays zero.
void PdfJbig2Bitmap::ClearToZero() { std::memset(data_, 0, static_cast<size_t>(height_) * line_); }

void PdfJbig2Bitmap::ClearToOne() { std::memset(data_, 0xFF, static_cast<size_t>(height_) * line_); }

std::unique_ptr<PdfJbig2Bitmap> PdfJbig2Bitmap::GetSlice(int x, int y, int w, int h) const {
  auto slice = std::make_unique<PdfJbig2Bitmap>(0, w, h);
  slice->ClearToZero();
  // Negating INT_MIN would overflow, so that offset leaves the slice all zero.
  if (static_cast<int64_t>(x) > INT_MIN && static_cast<int64_t>(y) > INT_MIN) slice->Combine(this, -x, -y, kJbig2Replace);
  return slice;
}

void PdfJbig2Bitmap::Expand(int newHeight, int pixel) {
  // This is the same bound as CheckedSize. The old guard byte becomes the first byte of the new
  // rows, and a new guard byte is written at the new end.
  if (newHeight <= height_ || newHeight >= (0x7FFFFFFE - 1) / line_) return;
  const int32_t size = newHeight * line_ + 1;
  data_ = static_cast<uint8_t*>(CheckedRealloc(data_, size));
  std::memset(data_ + static_cast<int64_t>(height_) * line_, pixel ? 0xFF : 0x00,
              static_cast<size_t>(newHeight - height_) * line_);
  height_ = newHeight;
  data_[size - 1] = 0;
}

void PdfJbig2Bitmap::DuplicateRow(int dst, int src) {
  if (dst < 0 || dst >= height_ || src < 0 || src >= height_ || dst == src) return;
  std::memcpy(Row(dst), Row(src), static_cast<size_t>(line_));
}

void PdfJbig2Bitmap::Combine(const PdfJbig2Bitmap* source, int x, int y, int op) {
  if (y == INT_MIN || x == INT_MIN) return;
  // sy0 skips source rows that lie above the top, and sy1 stops at this bitmap's bottom. x0 and x1
  // are destination columns; computing them in 64 bits keeps x + width from overflowing.
  const int64_t sy0 = y < 0 ? -static_cast<int64_t>(y) : 0;
  const int64_t sy1 = static_cast<int64_t>(height_) - y < source->height_ ? static_cast<int64_t>(height_) - y
                                                                            : source->height_;
  const int64_t x0 = x > 0 ? x : 0;
  const int64_t x1 = static_cast<int64_t>(x) + source->width_ < width_ ? static_cast<int64_t>(x) + source->width_
                                                                        : width_;
  if (x0 >= x1 || sy0 >= sy1) return;
  const int firstByte = static_cast<int>(x0 >> 3);
  const int lastByte = static_cast<int>((x1 - 1) >> 3);
  for (int64_t sy = sy0; sy < sy1; ++sy) {
    const uint8_t* src = source->Row(static_cast<int>(sy));
    uint8_t* dst = Row(static_cast<int>(sy + y));
    for (int db = firstByte; db <= lastByte; ++db) {
      // The eight source pixels that land on this destination byte.
      const int64_t s = static_cast<int64_t>(db) * 8 - x;
      uint32_t v;
      // s is the source column of this byte's first pixel. An unaligned s takes its remaining bits
      // from the next byte, which after a row's last byte is the next row or the guard byte. A
      // negative s occurs only for the first byte when x is not a multiple of 8: x = 3 gives s =
      // -3 and v = src[0] >> 3.
      if (s >= 0) {
        const int64_t i = s >> 3;
        const int sh = static_cast<int>(s & 7);
        v = sh ? ((static_cast<uint32_t>(src[i]) << sh) | (src[i + 1] >> (8 - sh))) & 0xFF : src[i];
      } else {
        v = src[0] >> (-s);
      }
      // Only the pixels inside [x0, x1).
      uint32_t mask = 0xFF;
      // For example, x0 = 3 leaves the mask 0x1F, and x1 = 10 ends at bit 1 of byte 1, giving
      // 0xC0.
      if (db == firstByte) mask &= 0xFFu >> (x0 & 7);
      if (db == lastByte) mask &= (0xFF00u >> (((x1 - 1) & 7) + 1)) & 0xFF;
      const uint32_t d = dst[db];
      uint32_t r;
      // Any op other than the four named ones replaces the destination bits. The Xnor result sets
      // bits above the low 8, but the mask clears them.
      switch (op) {
        case kJbig2Or:
          r = d | v;
          break;
        case kJbig2And:
          r = d & v;
          break;
        case kJbig2Xor:
          r = d ^ v;
          break;
        case kJbig2Xnor:
          r = ~(d ^ v);
          break;
        default:
          r = v;
          break;
      }
      dst[db] = static_cast<uint8_t>((d & ~mask) | (r & mask));
    }
  }
}
