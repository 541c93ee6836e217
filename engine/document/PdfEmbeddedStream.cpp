/*
 * Passes reads through to the parent stream, counting down the bytes a limited stream has left so
 * that reading stops at its length.
 */
#include "engine/document/PdfEmbeddedStream.h"

PdfEmbeddedStream::PdfEmbeddedStream(PdfStream* parent, PdfValue* dictionary, bool limited, int length)
    : PdfSourceStream(dictionary), parent_(parent), limited_(limited), remaining_(length < 0 ? 0 : length) {}

PdfEmbeddedStream::~PdfEmbeddedStream() = default;

int PdfEmbeddedStream::ReadChar() {
  if (limited_) {
    if (remaining_ <= 0) return -1;
    --remaining_;
  }
  return parent_->ReadChar();
}

int PdfEmbeddedStream::PeekChar() {
  if (limited_ && remaining_ <= 0) return -1;
  return parent_->PeekChar();
}

int PdfEmbeddedStream::ReadBlock(uint8_t* buffer, int n) {
  if (n <= 0) return 0;
  if (!limited_) return parent_->ReadBlock(buffer, n);
  // A short read from the parent lowers the count only by the bytes actually received.
  if (n > remaining_) n = remaining_;
  int got = parent_->ReadBlock(buffer, n);
  remaining_ -= got;
  return got;
}
