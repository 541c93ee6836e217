// The engine's own decoder for the Flate filter: zlib-wrapped deflate data, with the optional row predictor.
#pragma once

#include <cstdint>

#include "base/CheckedAlloc.h"
#include "engine/streams/PdfBitReader.h"
#include "engine/streams/PdfPredictedDecoder.h"

class PdfFlateDecoder : public PdfPredictedDecoder<PdfFlateDecoder> {
 public:
  // A canonical Huffman code as a lookup table: a root table indexed by the next rootBits input bits, with
  // second-level tables for the longer codes.
  struct HuffmanTable {
    // Entry: symbol (or second-level offset) in bits 0-15, code length (or second-level index bits) in bits
    // 16-23, kind in bits 24-31.
    static constexpr uint32_t kInvalid = 0;
    static constexpr uint32_t kSymbol = 1;
    static constexpr uint32_t kLink = 2;
    uint32_t* entries = nullptr;
    int capacity = 0;
    int rootBits = 0;
    int maxLength = 0;
  };

  PdfFlateDecoder(PdfStream* wrapped, int predictor, int columns, int colours, int bits);
  ~PdfFlateDecoder() override;

  PdfStreamKind GetKind() override { return kFlate; }
  void Reset() override;
  ByteString* GetPostScriptFilter(int level, const char* indent) override;
  bool IsBinary(bool last) override;

  // Builds the table of n code lengths (0 = unused symbol). Lengths that over-subscribe the code space are
  // still taken: later codes overwrite earlier ones in a single-level table.
  static void BuildHuffmanTable(HuffmanTable* table, const uint8_t* lengths, int n);
  static void FreeHuffmanTable(HuffmanTable* table);

  // Checks the window and bit-buffer invariants; aborts when one fails (only with VELLUMOR_VALIDATE).
  void Validate() const;

 private:
  friend class PdfPredictedDecoder<PdfFlateDecoder>;
  int RawChar() { return readPos_ < writePos_ || Produce() ? window_[readPos_++] : -1; }
  int RawPeek() { return readPos_ < writePos_ || Produce() ? window_[readPos_] : -1; }
  int RawBlock(uint8_t* buffer, int n);

  // Decodes more output into the window; false once the data have ended.
  bool Produce();
  bool StartBlock();
  bool ReadDynamicTables();
  void DecodeCompressed();
  void CopyStored();
  void Fail();

  // Bit input, least significant bit first; false when the data end before n more bits.
  bool NeedBits(int n) {
    input_.Need(n);
    return input_.DataBits() >= n;
  }
  uint32_t TakeBits(int n) { return input_.Take(n); }
  // Next symbol of table, or -1 for an invalid code or the data end.
  int DecodeSymbol(const HuffmanTable& table);

  PdfBitReaderOf<PdfBitOrder::kLsbFirst, PdfPlainBytes, PdfPastEnd::kStop> input_;
  // Output and history in one buffer: bytes [readPos_, writePos_) are decoded and not yet delivered, the 32 KB
  // before writePos_ are the back-reference window.
  CheckedUniquePtr<uint8_t[]> window_;
  bool historyZero_ = false;  // the window's history is all zeros (nothing slid into it since it was cleared)
  int readPos_ = 0;
  int writePos_ = 0;
  HuffmanTable literalTable_;
  HuffmanTable distanceTable_;
  const HuffmanTable* literal_ = nullptr;
  const HuffmanTable* distance_ = nullptr;
  bool compressedBlock_ = false;
  int storedRemaining_ = 0;
  bool endOfBlock_ = true;
  bool endOfData_ = true;
};
