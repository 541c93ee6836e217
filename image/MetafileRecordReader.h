// Reads the fields of one metafile record: a field past the record's end reads as 0 and marks the record bad,
// so that a player gathers its parameters first and acts only on records that hold them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/PixImageBytes.h"

// A COLORREF (red in the low byte) as 0xRRGGBB.
inline uint32_t MetafileRgb(uint32_t colorref) {
  return ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}

class MetafileRecordReader {
 public:
  MetafileRecordReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Fits(uint64_t at, uint64_t bytes) const { return at <= size_ && bytes <= size_ - at; }
  const uint8_t* At(size_t at) const { return data_ + at; }
  size_t Size() const { return size_; }
  bool Bad() const { return bad_; }
  void MarkBad() { bad_ = true; }

  uint32_t U32(size_t at) { return Fits(at, 4) ? PixLe32(data_ + at) : Miss(); }
  int32_t S32(size_t at) { return static_cast<int32_t>(U32(at)); }
  uint16_t U16(size_t at) { return Fits(at, 2) ? PixLe16(data_ + at) : static_cast<uint16_t>(Miss()); }
  int16_t S16(size_t at) { return static_cast<int16_t>(U16(at)); }
  uint8_t U8(size_t at) { return Fits(at, 1) ? data_[at] : static_cast<uint8_t>(Miss()); }
  float F32(size_t at) {
    const uint32_t bits = U32(at);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }

 private:
  uint32_t Miss() {
    bad_ = true;
    return 0;
  }

  const uint8_t* data_;
  size_t size_;
  bool bad_ = false;
};
