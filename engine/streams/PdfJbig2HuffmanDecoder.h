// Huffman coding of the bi-level decoder: table lines, the fifteen standard tables, canonical code assignment
// for user tables, and the bit reader that decodes with them. The data end reads as 1 bits.
#pragma once

#include <cstdint>

class PdfStream;

// One line of a table: values from `value` on, told apart by rangeLength extra bits; rangeLength -1 ends the
// table, -2 marks the out-of-band line and -3 the lower-range line (value minus 32 extra bits).
struct PdfJbig2HuffmanTableEntry {
  int32_t value;
  uint32_t prefixLength;
  int32_t rangeLength;
  uint32_t prefix;
};

constexpr int32_t kJbig2HuffmanEnd = -1;
constexpr int32_t kJbig2HuffmanOob = -2;
constexpr int32_t kJbig2HuffmanLower = -3;

// Standard table B.n for n in 1..15 (prefix codes assigned); null for any other n.
const PdfJbig2HuffmanTableEntry* Jbig2StandardTable(int n);

class PdfJbig2HuffmanDecoder {
 public:
  void SetStream(PdfStream* stream) { stream_ = stream; }
  // Drops the unread bits of the current byte.
  void Reset() { bitsLeft_ = 0; }
  int ReadBit();
  // n bits (1..32), most significant first.
  uint32_t ReadBits(int n);
  // true with a value, false for the out-of-band line or a code no line has.
  bool DecodeInt(int* out, const PdfJbig2HuffmanTableEntry* table);
  // Sorts the lines by prefix length (dropping those of length 0) and gives them canonical codes. count is the
  // number of lines before the end line.
  static void BuildTable(PdfJbig2HuffmanTableEntry* table, int count);

  void ResetByteCounter() { byteCounter_ = 0; }
  uint32_t GetByteCounter() const { return byteCounter_; }

 private:
  PdfStream* stream_ = nullptr;
  int buffer_ = 0;
  int bitsLeft_ = 0;
  uint32_t byteCounter_ = 0;
};
