// A range of a byte buffer in memory. The buffer is not owned: it must outlive the stream and every sub-stream
// made from it.
#pragma once

#include <cstdint>

#include "engine/document/PdfSourceStream.h"

class PdfMemoryStream : public PdfSourceStream {
 public:
  // Over buffer[start, start + length); a negative start or length counts as 0.
  PdfMemoryStream(const uint8_t* buffer, int start, int length, PdfValue* dictionary);
  ~PdfMemoryStream() override;

  PdfStreamKind GetKind() override { return kOther; }
  void Reset() override { read_ = buffer_ + start_; }
  int ReadChar() override { return read_ < end_ ? *read_++ : -1; }
  int PeekChar() override { return read_ < end_ ? *read_ : -1; }
  int ReadBlock(uint8_t* buffer, int n) override;
  // Distance of the next byte from the buffer's origin (not from start).
  int GetPosition() override { return static_cast<int>(read_ - buffer_); }
  void SetPosition(int pos, int dir) override;

  PdfSourceStream* CreateSubStream(int start, bool limited, int length, PdfValue* dictionary) override;
  int GetStartOffset() override { return start_; }
  void MoveStartOffset(int delta) override;

 private:
  const uint8_t* buffer_;
  int start_;
  int length_;
  const uint8_t* end_;
  const uint8_t* read_;
};
