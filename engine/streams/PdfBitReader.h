// Reads a decoder's input as bits, most significant first. Reads past the end of the data give zero bits and are
// recorded once, so a decoding loop checks PassedEnd() where a result is complete instead of on every read.
#pragma once

#include <cstdint>

#include "engine/streams/PdfDecoderInput.h"

class PdfStream;

class PdfBitReader {
 public:
  // Starts over on a freshly reset source.
  void Start(PdfStream* source);

  // The next n (0 to 24) bits. Bytes are taken from the input only as they are needed, so a decoder that stops
  // at its end code leaves the bytes after it unread.
  uint32_t GetBits(int n) {
    while (bits_ < n) {
      buffer_ = (buffer_ << 8) | static_cast<uint32_t>(input_.GetOrZero());
      bits_ += 8;
    }
    bits_ -= n;
    return (buffer_ >> bits_) & ((1u << n) - 1);
  }
  // The next whole byte; the bits left of the current one are dropped.
  uint32_t GetByte() {
    bits_ = 0;
    return static_cast<uint32_t>(input_.GetOrZero());
  }
  // Whether any bit read so far lay past the end of the data.
  bool PassedEnd() const { return input_.PassedEnd(); }

 private:
  PdfDecoderInput input_;
  uint32_t buffer_ = 0;
  int bits_ = 0;  // unread bits at the bottom of buffer_, fewer than 8 between reads
};
