// A stage that is always at its end: it stands for a filter the engine does not decode, so such an object reads
// as empty data.
#pragma once

#include "engine/document/PdfFilterStream.h"

class PdfEmptyStream : public PdfFilterStream {
 public:
  explicit PdfEmptyStream(PdfStream* wrapped) : PdfFilterStream(wrapped) {}
  ~PdfEmptyStream() override;

  PdfStreamKind GetKind() override { return kOther; }
  void Reset() override {}
  int ReadChar() override { return -1; }
  int PeekChar() override { return -1; }
  int ReadBlock(uint8_t*, int) override { return 0; }
  ByteString* GetPostScriptFilter(int, const char*) override { return nullptr; }
  bool IsBinary(bool) override { return false; }
};
