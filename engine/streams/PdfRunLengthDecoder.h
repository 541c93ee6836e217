// Decoder for the RunLength filter: literal runs and repeated bytes, ended by the length byte 128.
#pragma once

#include <cstdint>

#include "engine/streams/PdfDecoderInput.h"
#include "engine/streams/PdfRowDecoder.h"

class PdfRunLengthDecoder : public PdfRowDecoder<PdfRunLengthDecoder> {
 public:
  explicit PdfRunLengthDecoder(PdfStream* wrapped) : PdfRowDecoder(wrapped) {}
  ~PdfRunLengthDecoder() override;

  PdfStreamKind GetKind() override { return kRunLength; }
  void Reset() override;
  ByteString* GetPostScriptFilter(int level, const char* indent) override;
  bool IsBinary(bool last) override;

 private:
  friend class PdfRowDecoder<PdfRunLengthDecoder>;
  // Decodes the next run; false at the end of the data.
  bool NextRow();

  PdfDecoderInput input_;
  uint8_t buffer_[128];
  bool endOfData_ = true;
};
