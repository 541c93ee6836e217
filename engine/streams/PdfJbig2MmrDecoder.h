// The bit reader of MMR-coded bi-level data: two-dimensional mode codes and white and black run codes, read
// only as far as each code needs, so that nothing past a region's data is taken. The data end reads as 0xFF.
#pragma once

#include <cstdint>

class PdfStream;

class PdfJbig2MmrDecoder {
 public:
  void SetStream(PdfStream* stream) { stream_ = stream; }
  // Forgets buffered bits and starts counting the bytes of new data.
  void Reset() {
    buffer_ = 0;
    bits_ = 0;
    bytesRead_ = 0;
  }
  // A mode (PdfFaxMode), or -1 for a code that cannot be read.
  int Get2DCode();
  // One run-length code (0..63 terminating, 64 and up make-up), or -1.
  int GetWhiteCode();
  int GetBlackCode();
  // The next 24 bits, not consumed.
  uint32_t Get24Bits();
  // Reads bytes until length bytes have been read since Reset.
  void SkipTo(uint32_t length);
  // Drops one bit.
  void SkipBit() {
    Ensure(1);
    --bits_;
  }

  void ResetByteCounter() { byteCounter_ = 0; }
  uint32_t GetByteCounter() const { return byteCounter_; }

 private:
  void Ensure(int n);
  int LookUp(const struct PdfFaxCode* table, int tableBits);

  PdfStream* stream_ = nullptr;
  uint64_t buffer_ = 0;
  int bits_ = 0;
  uint32_t bytesRead_ = 0;
  uint32_t byteCounter_ = 0;
};
