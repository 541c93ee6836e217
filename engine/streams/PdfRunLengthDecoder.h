// Decoder for the RunLength filter: literal runs and repeated bytes, ended by the length byte 128.
#pragma once

#include <cstdint>

#include "engine/document/PdfFilterStream.h"
#include "engine/streams/PdfDecoderInput.h"

class PdfRunLengthDecoder : public PdfFilterStream {
 public:
  explicit PdfRunLengthDecoder(PdfStream* wrapped) : PdfFilterStream(wrapped) {}
  ~PdfRunLengthDecoder() override;

  PdfStreamKind GetKind() override { return kRunLength; }
  void Reset() override;
  int ReadChar() override { return bufferPointer_ < bufferEnd_ || Refill() ? buffer_[bufferPointer_++] : -1; }
  int PeekChar() override { return bufferPointer_ < bufferEnd_ || Refill() ? buffer_[bufferPointer_] : -1; }
  int ReadBlock(uint8_t* buffer, int n) override;
  ByteString* GetPostScriptFilter(int level, const char* indent) override;
  bool IsBinary(bool last) override;

 private:
  // Decodes the next run; false at the end of the data.
  bool Refill();

  PdfDecoderInput input_;
  uint8_t buffer_[128];
  int bufferPointer_ = 0;
  int bufferEnd_ = 0;
  bool endOfData_ = true;
};
