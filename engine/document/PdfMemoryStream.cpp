/*
 * Reads a window of a caller's buffer. Positions count from the buffer's origin, start_ and
 * length_ bound the window, end_ marks one past it, and every read advances the cursor read_.
 */
#include "engine/document/PdfMemoryStream.h"

#include <cstring>

PdfMemoryStream::PdfMemoryStream(const uint8_t* buffer, int start, int length, PdfValue* dictionary)
    : PdfSourceStream(dictionary),
      buffer_(buffer),
      start_(start < 0 ? 0 : start),
      length_(length < 0 ? 0 : length),
      end_(buffer + start_ + length_),
      read_(buffer + start_) {}

PdfMemoryStream::~PdfMemoryStream() = default;

int PdfMemoryStream::ReadBlock(uint8_t* buffer, int n) {
  if (n <= 0) return 0;
  // k is the smaller of n and the bytes left: with 10 left, asking for 64 copies 10, and the next
  // call returns 0.
  int64_t left = end_ - read_;
  int k = n < left ? n : static_cast<int>(left);
  if (k <= 0) return 0;
  std::memcpy(buffer, read_, k);
  read_ += k;
  return k;
}

void PdfMemoryStream::SetPosition(int pos, int dir) {
  int64_t p = pos;
  // A negative dir counts back from the window's end: start 100, length 50 and pos 10 give 140;
  // every result is clamped into [start, start + length].
  if (dir < 0) p = static_cast<int64_t>(start_) + length_ - pos;
  if (p < start_) p = start_;
  if (p > static_cast<int64_t>(start_) + length_) p = static_cast<int64_t>(start_) + length_;
  read_ = buffer_ + p;
}

PdfSourceStream* PdfMemoryStream::CreateSubStream(int start, bool limited, int length, PdfValue* dictionary) {
  // The sub-range is kept inside this stream's data: never before the buffer, never past the end, never
  // negative.
  const int64_t end = static_cast<int64_t>(start_) + length_;
  int64_t s = start < 0 ? 0 : start;
  if (s > end) s = end;
  int64_t n = length;
  // With start_ 100 and length_ 50, a limited request (120, 100) is cut to 30 bytes, the same as
  // any unlimited request from 120.
  if (!limited || s + n > end) n = end - s;
  if (n < 0) n = 0;
  return new PdfMemoryStream(buffer_, static_cast<int>(s), static_cast<int>(n), dictionary);
}

void PdfMemoryStream::MoveStartOffset(int delta) {
  int64_t end = static_cast<int64_t>(start_) + length_;
  // The end stays fixed, so end_ needs no update: delta 10 on start 100 and length 50 gives start
  // 110 and length 40, and the cursor returns to the new start.
  int64_t s = static_cast<int64_t>(start_) + delta;
  if (s < 0) s = 0;
  if (s > end) s = end;
  start_ = static_cast<int>(s);
  length_ = static_cast<int>(end - s);
  read_ = buffer_ + start_;
}
