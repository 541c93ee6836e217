// Bytes read through another stream from wherever that stream stands: objects inside an object stream and
// inline image data inside a content stream. It has no position of its own.
#pragma once

#include <cstdint>

#include "engine/document/PdfSourceStream.h"

class PdfEmbeddedStream : public PdfSourceStream {
 public:
  // parent is not owned. When limited, at most length bytes are read.
  PdfEmbeddedStream(PdfStream* parent, PdfValue* dictionary, bool limited, int length);
  ~PdfEmbeddedStream() override;

  PdfStreamKind GetKind() override { return parent_->GetKind(); }
  void Reset() override {}
  void Close() override {}
  int ReadChar() override;
  int PeekChar() override;
  int ReadBlock(uint8_t* buffer, int n) override;
  int GetPosition() override { return parent_->GetPosition(); }
  void SetPosition(int, int) override {}

  PdfSourceStream* CreateSubStream(int, bool, int, PdfValue*) override { return nullptr; }
  int GetStartOffset() override { return 0; }
  void MoveStartOffset(int) override {}

  // An unlimited embedded stream may run into bytes that belong to the parent's next reader.
  bool IsLimited() const { return limited_; }

 private:
  PdfStream* parent_;
  bool limited_;
  int remaining_;
};
