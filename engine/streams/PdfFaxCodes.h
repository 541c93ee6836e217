// The run-length and mode codes of fax coding (white and black terminating and make-up codes, the extended
// make-up codes both colours share, and the two-dimensional mode codes), as direct-index lookup tables shared by
// the fax decoder and the bi-level MMR reader.
#pragma once

#include <cstdint>

// One table slot: the code's length in bits (0 when no code starts with these bits) and its value.
struct PdfFaxCode {
  int16_t bits;
  int16_t value;
};

// Two-dimensional modes, the values of the mode table.
enum PdfFaxMode : int16_t {
  kFaxPass = 0,
  kFaxHorizontal = 1,
  kFaxVertical0 = 2,
  kFaxVerticalR1 = 3,
  kFaxVerticalL1 = 4,
  kFaxVerticalR2 = 5,
  kFaxVerticalL2 = 6,
  kFaxVerticalR3 = 7,
  kFaxVerticalL3 = 8,
};

constexpr int kFaxWhiteBits = 12;
constexpr int kFaxBlackBits = 13;
constexpr int kFaxModeBits = 7;

// Indexed by the next 12 (white), 13 (black) or 7 (mode) bits, most significant first; values are run lengths
// (0..63 terminating, 64 and up make-up) or PdfFaxMode.
const PdfFaxCode* FaxWhiteCodes();
const PdfFaxCode* FaxBlackCodes();
const PdfFaxCode* FaxModeCodes();
