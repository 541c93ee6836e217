/*
 * Forwards a filter stage's close, position, source, unfiltered-stream and dictionary queries to
 * the wrapped stream, so each query travels down to the bottom of the chain. Also gives concrete
 * stages helpers to delete the stream below and to build PostScript filter text.
 */
#include "engine/document/PdfFilterStream.h"

#include "base/ByteString.h"

void PdfFilterStream::Close() { wrapped_->Close(); }

int PdfFilterStream::GetPosition() { return wrapped_->GetPosition(); }

// A decoder's position is its source's; it cannot be moved from outside.
void PdfFilterStream::SetPosition(int, int) {}

PdfSourceStream* PdfFilterStream::GetSourceStream() { return wrapped_->GetSourceStream(); }

PdfStream* PdfFilterStream::GetUnfilteredStream() { return wrapped_->GetUnfilteredStream(); }

PdfDictionary* PdfFilterStream::GetDictionary() { return wrapped_->GetDictionary(); }

PdfStream* PdfFilterStream::GetWrappedStream() { return wrapped_; }

void PdfFilterStream::DeleteWrapped() {
  delete wrapped_;
  wrapped_ = nullptr;
}

ByteString* PdfFilterStream::AppendPostScriptFilter(int level, const char* indent, const char* own) {
  ByteString* text = wrapped_->GetPostScriptFilter(level, indent);
  // A null from the wrapped stage is passed up unchanged, so a single stage with no PostScript
  // text makes the whole chain give null.
  if (text) {
    text->AppendCString(indent);
    text->AppendCString(own);
    text->AppendCString("\n");
  }
  return text;
}
