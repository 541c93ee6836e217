// Decoder for the ASCIIHex filter: pairs of hexadecimal digits up to the end marker ">".
#pragma once

#include <cstdint>

#include "engine/document/PdfFilterStream.h"
#include "engine/streams/PdfDecoderInput.h"

class PdfAsciiHexDecoder : public PdfFilterStream {
 public:
  explicit PdfAsciiHexDecoder(PdfStream* wrapped) : PdfFilterStream(wrapped) {}
  ~PdfAsciiHexDecoder() override;

  PdfStreamKind GetKind() override { return kAsciiHex; }
  void Reset() override;
  int ReadChar() override {
    int c = PeekByte();
    pendingByte_ = -1;
    return c;
  }
  int PeekChar() override { return PeekByte(); }
  int ReadBlock(uint8_t* buffer, int n) override;
  ByteString* GetPostScriptFilter(int level, const char* indent) override;
  bool IsBinary(bool last) override;

 private:
  int PeekByte() { return pendingByte_ >= 0 ? pendingByte_ : Decode(); }
  // Decodes the next byte into pendingByte_; -1 at the end.
  int Decode();
  // Next character that is not white space, or -1.
  int NextDigit();

  PdfDecoderInput input_;
  int pendingByte_ = -1;
  bool endOfData_ = false;
};
