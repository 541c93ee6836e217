// A range of an open file, read by absolute offset so that any number of streams over one file handle may be
// read interleaved without disturbing each other.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/document/PdfSourceStream.h"

class PdfFileStream : public PdfSourceStream {
 public:
  // Over the file from start, limited to length bytes when limited; the file handle is not owned and must
  // outlive the stream and its sub-streams.
  PdfFileStream(FILE* file, int start, bool limited, int length, PdfValue* dictionary);
  ~PdfFileStream() override;

  PdfStreamKind GetKind() override { return kFile; }
  void Reset() override;
  int ReadChar() override { return next_ < end_ || Refill() ? buffer_[next_++] : -1; }
  int PeekChar() override { return next_ < end_ || Refill() ? buffer_[next_] : -1; }
  int ReadBlock(uint8_t* buffer, int n) override;
  char* ReadLine(char* buffer, int size) override;
  int GetPosition() override { return static_cast<int>(bufferPosition_ + next_); }
  void SetPosition(int pos, int dir) override;

  PdfSourceStream* CreateSubStream(int start, bool limited, int length, PdfValue* dictionary) override;
  int GetStartOffset() override { return start_; }
  void MoveStartOffset(int delta) override;

 private:
  static constexpr int kBufferSize = 4096;

  // Reads the next block at the current position; false at the end of the range or the file.
  bool Refill();
  // Bytes the range allows from pos on (the file may hold fewer).
  int64_t RangeLeft(int64_t pos) const;
  int64_t FileSize() const;

  FILE* file_;
  int start_;
  bool limited_;
  int length_;
  // File offset of buffer_[0]; bytes [next_, end_) are read and not yet delivered.
  int64_t bufferPosition_;
  int next_ = 0;
  int end_ = 0;
  uint8_t buffer_[kBufferSize];
};
