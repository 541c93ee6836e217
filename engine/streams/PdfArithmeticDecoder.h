// The adaptive binary arithmetic (MQ) decoder shared by the bi-level and the wavelet image decoders, with the
// integer and symbol-ID procedures built on it. It reads bytes from any stream and keeps no statistics of its
// own: callers pass the context table of each decision. It never fails; past the data it reads 0xFF bytes.
#pragma once

#include <cstdint>

#include "engine/document/PdfStream.h"
#include "engine/streams/PdfArithmeticContexts.h"

class PdfArithmeticDecoder {
 public:
  PdfArithmeticDecoder() = default;
  ~PdfArithmeticDecoder() { Cleanup(); }
  PdfArithmeticDecoder(const PdfArithmeticDecoder&) = delete;
  PdfArithmeticDecoder& operator=(const PdfArithmeticDecoder&) = delete;

  // Reads s without a bound (segment data that runs on to the next segment).
  void SetStream(PdfStream* s) {
    stream_ = s;
    dataLen_ = 0;
    limit_ = false;
    markerEnds_ = true;
  }
  // Reads one run of length bytes from s; past it, 0xFF bytes are made up without touching s.
  void SetStream(PdfStream* s, int length) {
    stream_ = s;
    dataLen_ = length;
    limit_ = true;
    markerEnds_ = false;
  }
  // Keeps to the next length bytes of the stream set before (the rest of a segment): a marker still ends the
  // data, and data that lack one end there too, with 0xFF bytes made up in place of what follows.
  void LimitTo(int64_t length) {
    dataLen_ = length <= 0 ? 0 : length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(length);
    limit_ = true;
    markerEnds_ = true;
  }
  // Starts decoding at the stream's current position.
  void Start();
  // Goes on with a continuation of the previous run that arrives as a new run of length bytes.
  void Restart(int length);
  // With a bound: reads and drops what is left of the run.
  void Cleanup();

  // One decision in context cx of table; adapts the context.
  int DecodeBit(uint32_t cx, PdfArithmeticContexts* table) {
    uint8_t* entry = table->Data() + cx;
    const uint32_t s = *entry >> 1;
    const int mps = *entry & 1;
    const uint32_t q = kQe[s];
    a_ -= q;
    int bit;
    if (c_ < a_) {
      if (a_ & 0x80000000u) return mps;
      if (a_ < q) {
        bit = 1 - mps;
        *entry = static_cast<uint8_t>((kNlps[s] << 1) | (mps ^ kSwitch[s]));
      } else {
        bit = mps;
        *entry = static_cast<uint8_t>((kNmps[s] << 1) | mps);
      }
    } else {
      c_ -= a_;
      if (a_ < q) {
        bit = mps;
        *entry = static_cast<uint8_t>((kNmps[s] << 1) | mps);
      } else {
        bit = 1 - mps;
        *entry = static_cast<uint8_t>((kNlps[s] << 1) | (mps ^ kSwitch[s]));
      }
      a_ = q;
    }
    do {
      if (ct_ == 0) ByteIn();
      a_ <<= 1;
      c_ <<= 1;
      --ct_;
    } while (!(a_ & 0x80000000u));
    return bit;
  }

  // A signed integer (table of 512 contexts): true with *out set, false for the out-of-band value.
  bool DecodeInt(int* out, PdfArithmeticContexts* table);
  // A symbol ID of codeLen bits (table of 2^(codeLen + 1) contexts).
  uint32_t DecodeIaid(uint32_t codeLen, PdfArithmeticContexts* table);

  // Bytes taken from the stream since the counter was last cleared.
  void ResetByteCounter() { bytesRead_ = 0; }
  uint32_t GetByteCounter() const { return bytesRead_; }

 private:
  static const uint32_t kQe[47];
  static const uint8_t kNmps[47];
  static const uint8_t kNlps[47];
  static const uint8_t kSwitch[47];

  uint32_t ReadByte() {
    if (limit_ && --dataLen_ < 0) return 0xFF;
    ++bytesRead_;
    return static_cast<uint32_t>(stream_ ? stream_->ReadChar() : -1) & 0xFF;
  }
  void ByteIn();
  int DecodeIntBit(PdfArithmeticContexts* table);

  uint32_t buf0_ = 0;
  uint32_t buf1_ = 0;
  uint32_t c_ = 0;
  uint32_t a_ = 0;
  int32_t ct_ = 0;
  uint32_t prev_ = 0;
  PdfStream* stream_ = nullptr;
  uint32_t bytesRead_ = 0;
  int32_t dataLen_ = 0;
  bool limit_ = false;
  bool markerEnds_ = true;
};
