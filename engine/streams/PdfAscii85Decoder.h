// Decoder for the ASCII85 filter: groups of five base-85 digits into four bytes, "z" for four zero bytes, up to
// the end marker "~>".
#pragma once

#include <cstdint>

#include "engine/document/PdfFilterStream.h"
#include "engine/streams/PdfDecoderInput.h"

class PdfAscii85Decoder : public PdfFilterStream {
 public:
  explicit PdfAscii85Decoder(PdfStream* wrapped) : PdfFilterStream(wrapped) {}
  ~PdfAscii85Decoder() override;

  PdfStreamKind GetKind() override { return kAscii85; }
  void Reset() override;
  int ReadChar() override { return index_ < count_ || DecodeGroup() ? bytes_[index_++] : -1; }
  int PeekChar() override { return index_ < count_ || DecodeGroup() ? bytes_[index_] : -1; }
  int ReadBlock(uint8_t* buffer, int n) override;
  ByteString* GetPostScriptFilter(int level, const char* indent) override;
  bool IsBinary(bool last) override;

 private:
  // Decodes the next group; false when it yields no byte.
  bool DecodeGroup();
  // Next character that is not white space, or -1.
  int NextCharacter();

  PdfDecoderInput input_;
  uint8_t bytes_[4] = {0, 0, 0, 0};
  int index_ = 0;
  int count_ = 0;
  bool endOfData_ = false;
};
