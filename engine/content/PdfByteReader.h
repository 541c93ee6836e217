// Buffered byte reading over a PdfStream for parsers that consume a stream byte by byte (function samples,
// calculator programs): one block read per 4 KB instead of a virtual call per byte.
#pragma once

#include <cstdint>

#include "engine/document/PdfStream.h"

class PdfByteReader {
 public:
  explicit PdfByteReader(PdfStream* stream) : stream_(stream) {}
  PdfByteReader(const PdfByteReader&) = delete;
  PdfByteReader& operator=(const PdfByteReader&) = delete;

  // The next byte without consuming it, or -1 at the end of the data.
  int Peek() {
    if (pos_ == end_ && !Fill()) return -1;
    return buffer_[pos_];
  }
  // The next byte, or -1 at the end of the data.
  int Next() {
    if (pos_ == end_ && !Fill()) return -1;
    return buffer_[pos_++];
  }

 private:
  bool Fill() {
    if (ended_) return false;
    const int got = stream_->ReadBlock(buffer_, sizeof buffer_);
    pos_ = 0;
    end_ = got > 0 ? got : 0;
    if (end_ == 0) ended_ = true;
    return end_ > 0;
  }

  PdfStream* stream_;
  uint8_t buffer_[4096];
  int pos_ = 0;
  int end_ = 0;
  bool ended_ = false;
};
