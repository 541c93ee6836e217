#include "engine/streams/PdfArithmeticDecoder.h"

// Probability estimates (the 16-bit values held in the upper half, like the interval), next states after an MPS
// and after an LPS, and whether an LPS in that state flips the MPS.
const uint32_t PdfArithmeticDecoder::kQe[47] = {
    0x56010000, 0x34010000, 0x18010000, 0x0AC10000, 0x05210000, 0x02210000, 0x56010000, 0x54010000,
    0x48010000, 0x38010000, 0x30010000, 0x24010000, 0x1C010000, 0x16010000, 0x56010000, 0x54010000,
    0x51010000, 0x48010000, 0x38010000, 0x34010000, 0x30010000, 0x28010000, 0x24010000, 0x22010000,
    0x1C010000, 0x18010000, 0x16010000, 0x14010000, 0x12010000, 0x11010000, 0x0AC10000, 0x09C10000,
    0x08A10000, 0x05210000, 0x04410000, 0x02A10000, 0x02210000, 0x01410000, 0x01110000, 0x00850000,
    0x00490000, 0x00250000, 0x00150000, 0x00090000, 0x00050000, 0x00010000, 0x56010000};
const uint8_t PdfArithmeticDecoder::kNmps[47] = {1,  2,  3,  4,  5,  38, 7,  8,  9,  10, 11, 12,
                                                  13, 29, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                                  25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36,
                                                  37, 38, 39, 40, 41, 42, 43, 44, 45, 45, 46};
const uint8_t PdfArithmeticDecoder::kNlps[47] = {1,  6,  9,  12, 29, 33, 6,  14, 14, 14, 17, 18,
                                                  20, 21, 14, 14, 15, 16, 17, 18, 19, 19, 20, 21,
                                                  22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                                  34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 46};
const uint8_t PdfArithmeticDecoder::kSwitch[47] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The code register is held complemented: each byte enters as 0xFF minus its value, so the made-up 0xFF bytes
// past the data add nothing.
void PdfArithmeticDecoder::Start() {
  buf0_ = ReadByte();
  buf1_ = ReadByte();
  c_ = (buf0_ ^ 0xFF) << 16;
  ByteIn();
  c_ <<= 7;
  ct_ -= 7;
  a_ = 0x80000000u;
}

void PdfArithmeticDecoder::ByteIn() {
  if (buf0_ == 0xFF) {
    if (buf1_ > 0x8F) {
      // A marker: a code-block run takes it as data; elsewhere it ends the data and 1-bits are fed.
      if (!markerEnds_) {
        buf0_ = buf1_;
        buf1_ = ReadByte();
        c_ += 0xFF00 - (buf0_ << 8);
      }
      ct_ = 8;
    } else {
      buf0_ = buf1_;
      buf1_ = ReadByte();
      c_ += 0xFE00 - (buf0_ << 9);
      ct_ = 7;
    }
  } else {
    buf0_ = buf1_;
    buf1_ = ReadByte();
    c_ += 0xFF00 - (buf0_ << 8);
    ct_ = 8;
  }
}

void PdfArithmeticDecoder::Restart(int length) {
  const int32_t oldDataLen = dataLen_;
  if (oldDataLen >= 0) {
    // Nothing made up yet: the unread rest of the previous run comes first, then the new run follows on.
    const int64_t total = static_cast<int64_t>(oldDataLen) + (length > 0 ? length : 0);
    dataLen_ = total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(total);
    return;
  }
  dataLen_ = length;
  if (oldDataLen == -1) {
    // One made-up byte waits in buf1 and has not entered the register: replace it by the real one.
    buf1_ = ReadByte();
    return;
  }
  // Made-up 1-bits have entered the register; put the real bits in their place.
  int32_t k = 8 * (-oldDataLen - 1) - ct_;
  if (k <= 0) return;
  uint32_t add = 0;
  bool afterFF = false;
  for (;;) {
    buf0_ = ReadByte();
    int width;
    if (afterFF) {
      add += 0xFE00 - (buf0_ << 9);
      width = 7;
    } else {
      add += 0xFF00 - (buf0_ << 8);
      width = 8;
    }
    afterFF = buf0_ == 0xFF;
    if (k > width) {
      add <<= width;
      k -= width;
    } else {
      add <<= k;
      ct_ = width - k;
      break;
    }
  }
  c_ += add;
  buf1_ = ReadByte();
}

void PdfArithmeticDecoder::Cleanup() {
  if (!limit_ || markerEnds_) return;
  while (dataLen_ > 0) {
    buf0_ = buf1_;
    buf1_ = ReadByte();
  }
}

int PdfArithmeticDecoder::DecodeIntBit(PdfArithmeticContexts* table) {
  const int bit = DecodeBit(prev_, table);
  if (prev_ < 256) {
    prev_ = (prev_ << 1) | static_cast<uint32_t>(bit);
  } else {
    prev_ = (((prev_ << 1) | static_cast<uint32_t>(bit)) & 511) | 256;
  }
  return bit;
}

bool PdfArithmeticDecoder::DecodeInt(int* out, PdfArithmeticContexts* table) {
  prev_ = 1;
  const int sign = DecodeIntBit(table);
  int bits;
  uint32_t offset;
  if (!DecodeIntBit(table)) {
    bits = 2;
    offset = 0;
  } else if (!DecodeIntBit(table)) {
    bits = 4;
    offset = 4;
  } else if (!DecodeIntBit(table)) {
    bits = 6;
    offset = 20;
  } else if (!DecodeIntBit(table)) {
    bits = 8;
    offset = 84;
  } else if (!DecodeIntBit(table)) {
    bits = 12;
    offset = 340;
  } else {
    bits = 32;
    offset = 4436;
  }
  uint32_t value = 0;
  for (int i = 0; i < bits; ++i) value = (value << 1) | static_cast<uint32_t>(DecodeIntBit(table));
  value += offset;
  if (sign && value == 0) return false;
  *out = sign ? static_cast<int>(0u - value) : static_cast<int>(value);
  return true;
}

uint32_t PdfArithmeticDecoder::DecodeIaid(uint32_t codeLen, PdfArithmeticContexts* table) {
  prev_ = 1;
  for (uint32_t i = 0; i < codeLen; ++i) prev_ = (prev_ << 1) | static_cast<uint32_t>(DecodeBit(prev_, table));
  return prev_ - (1u << codeLen);
}
