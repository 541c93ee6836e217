/*
 * Decodes MMR bit codes by pulling whole bytes from the stream into a 64-bit buffer only when a
 * code needs more bits, then matching codes against lookup tables indexed by a fixed-width prefix.
 * Only the bits of a matched code are consumed. Every byte taken raises both counters, including
 * the 0xFF bytes that stand in after the data ends. SkipTo clears the buffered bits after it
 * advances.
 */
#include "engine/streams/PdfJbig2MmrDecoder.h"

#include "engine/document/PdfStream.h"
#include "engine/streams/PdfFaxCodes.h"

// Shifts in whole bytes until at least n bits are buffered. A missing stream or the end of data
// supplies 0xFF, and those bytes still count in bytesRead_ and byteCounter_.
void PdfJbig2MmrDecoder::Ensure(int n) {
  while (bits_ < n) {
    const int c = stream_ ? stream_->ReadChar() : -1;
    buffer_ = (buffer_ << 8) | static_cast<uint32_t>(c < 0 ? 0xFF : c);
    bits_ += 8;
    ++bytesRead_;
    ++byteCounter_;
  }
}

// Tries code lengths 1 to tableBits in turn. The n next bits, shifted left to fill tableBits,
// index the table, and the first entry whose length equals n wins. For example, n=2 reading 0b10
// with tableBits 7 looks at index 0b1000000.
int PdfJbig2MmrDecoder::LookUp(const PdfFaxCode* table, int tableBits) {
  for (int n = 1; n <= tableBits; ++n) {
    Ensure(n);
    const uint32_t bits = static_cast<uint32_t>(buffer_ >> (bits_ - n)) & ((1u << n) - 1);
    const PdfFaxCode& code = table[bits << (tableBits - n)];
    if (code.bits == n) {
      bits_ -= n;
      return code.value;
    }
  }
  return -1;
}

int PdfJbig2MmrDecoder::Get2DCode() { return LookUp(FaxModeCodes(), kFaxModeBits); }
int PdfJbig2MmrDecoder::GetWhiteCode() { return LookUp(FaxWhiteCodes(), kFaxWhiteBits); }
int PdfJbig2MmrDecoder::GetBlackCode() { return LookUp(FaxBlackCodes(), kFaxBlackBits); }

uint32_t PdfJbig2MmrDecoder::Get24Bits() {
  Ensure(24);
  return static_cast<uint32_t>(buffer_ >> (bits_ - 24)) & 0xFFFFFF;
}

void PdfJbig2MmrDecoder::SkipTo(uint32_t length) {
  while (bytesRead_ < length) {
    if (!stream_ || stream_->ReadChar() < 0) break;
    ++bytesRead_;
    ++byteCounter_;
  }
  bits_ = 0;
}
