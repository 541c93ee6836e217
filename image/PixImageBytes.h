// Byte-level helpers the codecs share: little-endian fields in file buffers, a block-buffered byte reader over a
// stream, and the test that a damaged header cannot make a picture far larger than the data behind it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/ImageStream.h"

inline uint16_t PixLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t PixLe32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void PixPutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PixPutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t PixBe32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
inline void PixPutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// True when the stream holds at least described / ratio bytes after its position, or the described size is at
// most 64 KiB, or the stream cannot tell its size. Decoders ask it before they make a picture from a header, so
// that a few damaged bytes cannot ask for hundreds of megabytes; ratio is the format's best compression.
bool PixStreamBacks(ImageStream* stream, uint64_t described, uint64_t ratio);

// Hands a decoder one byte at a time from a block read from the stream, so that the stream is called per block;
// the bytes read ahead are given back (the stream is put where the last byte taken ends) when it is destroyed.
class PixByteReader {
 public:
  explicit PixByteReader(ImageStream* stream) : stream_(stream) {}
  ~PixByteReader() {
    if (pos_ < len_) stream_->Seek(-static_cast<int64_t>(len_ - pos_), 1);
  }
  PixByteReader(const PixByteReader&) = delete;
  PixByteReader& operator=(const PixByteReader&) = delete;

  bool Next(uint8_t* b) {
    if (pos_ == len_ && !Fill()) return false;
    *b = buffer_[pos_++];
    return true;
  }
  // Copies up to count bytes; returns how many there were.
  size_t Take(uint8_t* out, size_t count) {
    size_t done = 0;
    while (done < count) {
      if (pos_ == len_ && !Fill()) break;
      size_t n = len_ - pos_ < count - done ? len_ - pos_ : count - done;
      for (size_t i = 0; i < n; ++i) out[done + i] = buffer_[pos_ + i];
      pos_ += n;
      done += n;
    }
    return done;
  }
  bool AtEnd() { return pos_ == len_ && !Fill(); }

 private:
  bool Fill() {
    if (end_) return false;
    len_ = stream_->Read(buffer_, 1, sizeof buffer_);
    pos_ = 0;
    if (len_ == 0) end_ = true;
    return len_ != 0;
  }

  ImageStream* stream_;
  uint8_t buffer_[4096];
  size_t pos_ = 0;
  size_t len_ = 0;
  bool end_ = false;
};
