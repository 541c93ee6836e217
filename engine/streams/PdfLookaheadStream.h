// A stage that keeps the next n bytes of the stream it wraps in view, so that a reader can look at any of them
// without consuming them.
#pragma once

#include <cstdint>

#include "base/CheckedAlloc.h"
#include "engine/document/PdfFilterStream.h"

class PdfLookaheadStream : public PdfFilterStream {
 public:
  // size below 1 counts as 1. The window is filled by Reset.
  PdfLookaheadStream(PdfStream* wrapped, int size);
  ~PdfLookaheadStream() override;

  PdfStreamKind GetKind() override { return kOther; }
  // Resets the wrapped stream and fills the window with its first bytes (-1 past its end).
  void Reset() override;
  int ReadChar() override;
  int PeekChar() override { return window_[0]; }
  int ReadBlock(uint8_t* buffer, int n) override;
  ByteString* GetPostScriptFilter(int level, const char* indent) override;
  bool IsBinary(bool last) override;

  // The byte i places ahead (0 is the next one), or -1 past the end; never reads. i outside the window gives -1.
  int PeekCharAt(int i) const { return i >= 0 && i < size_ ? window_[i] : -1; }

 private:
  // Drops the first k slots and refills the window's tail from the wrapped stream.
  void Shift(int k);

  CheckedUniquePtr<int[]> window_;
  int size_;
};
