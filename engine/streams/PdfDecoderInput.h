// The input side of a decoder: takes the wrapped stream's bytes in blocks so that decoding loops index memory
// instead of calling the stream once per byte.
#pragma once

#include <cstdint>

class PdfStream;

class PdfDecoderInput {
 public:
  static constexpr int kCapacity = 16384;

  // Starts over on a freshly reset source. A source whose bytes belong to someone else once this decoder is done
  // (an inline image read straight out of its content stream) is read one byte at a time, so that the decoder
  // never takes bytes past the end of its own data.
  void Start(PdfStream* source);

  // Next byte, or -1 at the end of the source.
  int Get() { return pos_ < end_ ? data_[pos_++] : Refill(); }
  // Bytes in memory now, at Cursor(); Advance consumes them.
  int Available() const { return end_ - pos_; }
  const uint8_t* Cursor() const { return data_ + pos_; }
  void Advance(int n) { pos_ += n; }
  // Reads more from the source, keeping what is left unread; returns Available(), 0 at the end.
  int Fill();
  // Whether Fill may take more bytes than the decoder asks for.
  bool ReadsAhead() const { return chunk_ > 1; }

 private:
  int Refill();

  PdfStream* source_ = nullptr;
  int pos_ = 0;
  int end_ = 0;
  int chunk_ = kCapacity;
  bool ended_ = false;
  uint8_t data_[kCapacity];
};
