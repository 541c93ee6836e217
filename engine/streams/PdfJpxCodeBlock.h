// Decodes the coding passes of one JPEG 2000 code-block (significance propagation, magnitude refinement and
// cleanup, arithmetic-coded or raw) into signed magnitudes with one fractional bit.
#pragma once

#include <cstdint>

#include "engine/streams/PdfJpxCodestream.h"

class PdfJpxCodeBlock {
 public:
  // A codeword segment: passes coded in length bytes, the segments laid end to end in the block's data.
  struct Segment {
    int passes;
    int length;
  };

  // Code-block style bits.
  static constexpr int kBypass = 0x01;
  static constexpr int kReset = 0x02;
  static constexpr int kTerminateAll = 0x04;
  static constexpr int kVerticallyCausal = 0x08;
  static constexpr int kSegmentationSymbols = 0x20;

  // Band kinds for the significance contexts.
  enum BandKind { kLowLow = 0, kHighLow = 1, kLowHigh = 2, kHighHigh = 3 };

  // Decodes a w × h block whose first cleanup pass codes bit-plane firstPlane (0 = least significant) into
  // out (w × h, row by row): each value is ±(magnitude × 2 + half of the lowest plane coded for it), 0 for
  // coefficients that never became significant. Passes below plane 0 are ignored.
  void Decode(const uint8_t* data, const Segment* segments, int segmentCount, int w, int h, BandKind band,
              int style, int firstPlane, int32_t* out);

 private:
  JpxVector<uint8_t> flags_;
};
