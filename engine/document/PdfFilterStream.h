// Base of every stage that wraps another stream (decoders, the empty stage, decryption): forwards the
// positional and dictionary queries to the stream below and owns it.
#pragma once

#include "engine/document/PdfStream.h"

class PdfFilterStream : public PdfStream {
 public:
  explicit PdfFilterStream(PdfStream* wrapped) : wrapped_(wrapped) {}
  // Does not delete the wrapped stream: every concrete stage deletes its own (see DeleteWrapped).
  ~PdfFilterStream() override = default;

  void Close() override;
  int GetPosition() override;
  void SetPosition(int pos, int dir) override;
  PdfSourceStream* GetSourceStream() override;
  PdfStream* GetUnfilteredStream() override;
  PdfDictionary* GetDictionary() override;
  PdfStream* GetWrappedStream() override;

 protected:
  // For concrete destructors: deletes the wrapped stream (and with it the chain below).
  void DeleteWrapped();
  // The wrapped stage's PostScript text with `own` appended, or null when the wrapped stage has none.
  ByteString* AppendPostScriptFilter(int level, const char* indent, const char* own);

  PdfStream* wrapped_;
};
