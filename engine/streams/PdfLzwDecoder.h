// Decoder for the LZW filter (codes most significant bit first, with EarlyChange), with the optional row
// predictor.
#pragma once

#include <cstdint>

#include "engine/streams/PdfBitReader.h"
#include "engine/streams/PdfPredictedDecoder.h"

class PdfLzwDecoder : public PdfPredictedDecoder<PdfLzwDecoder> {
 public:
  PdfLzwDecoder(PdfStream* wrapped, int predictor, int columns, int colours, int bits, int earlyChange);
  ~PdfLzwDecoder() override;

  PdfStreamKind GetKind() override { return kLzw; }
  void Reset() override;
  ByteString* GetPostScriptFilter(int level, const char* indent) override;
  bool IsBinary(bool last) override;

 private:
  static constexpr int kTableSize = 4097;

  struct Entry {
    int length;
    int head;
    uint8_t tail;
  };

  friend class PdfPredictedDecoder<PdfLzwDecoder>;
  int RawChar() { return HaveByte() ? sequence_[sequenceIndex_++] : -1; }
  int RawPeek() { return HaveByte() ? sequence_[sequenceIndex_] : -1; }
  int RawBlock(uint8_t* buffer, int n);
  void ClearTable();
  int ReadCode();
  // Decodes the next code into the sequence; false at the end of the data.
  bool ProcessCode();
  bool HaveByte() { return sequenceIndex_ < sequenceLength_ || (!endOfData_ && ProcessCode()); }

  int earlyChange_;
  bool endOfData_ = true;
  PdfBitReader input_;
  Entry table_[kTableSize];
  int nextCode_ = 258;
  int codeWidth_ = 9;
  int previousCode_ = 0;
  int newChar_ = 0;
  uint8_t sequence_[kTableSize];
  int sequenceLength_ = 0;
  int sequenceIndex_ = 0;
  bool first_ = true;
};
