// A test-side arithmetic (MQ) encoder written from the coding procedure, to make data for the decoder tests:
// decisions, integers and symbol IDs go in, the coded bytes come out (ended by the 0xFF 0xAC marker).
#pragma once

#include <cstdint>
#include <vector>

namespace mqtest {

class Encoder {
 public:
  // Every context starts at state 0 with likely value 0.
  explicit Encoder(int contexts) : index_(contexts, 0), mps_(contexts, 0) {}

  // Decisions equal to the context's current likely value take the MPS path, all others the LPS
  // path; both may move the context's state.
  void Bit(int cx, int d) {
    if (d == mps_[cx]) {
      CodeMps(cx);
    } else {
      CodeLps(cx);
    }
  }

  // The integer procedure over contexts base .. base + 511 of this encoder.
  void Int(int value, bool oob = false, int base = 0) {
    // Each integer restarts its context path at 1, so the decoder can follow it from the same
    // root.
    prev_ = 1;
    base_ = base;
    // Out-of-band is sent as sign 1 with magnitude 0, a pair no real value gives, because 0 is
    // sent with sign 0.
    uint32_t v = oob ? 0 : static_cast<uint32_t>(value < 0 ? -value : value);
    IntBit(oob || value < 0 ? 1 : 0);
    static const uint32_t kStart[] = {0, 4, 20, 84, 340, 4436};
    static const int kBits[] = {2, 4, 6, 8, 12, 32};
    int range = 0;
    while (range < 5 && v >= kStart[range + 1]) ++range;
    for (int i = 0; i < range; ++i) IntBit(1);
    // The last range has no closing 0 bit, because nothing can follow it.
    if (range < 5) IntBit(0);
    uint32_t rest = v - kStart[range];
    for (int i = kBits[range] - 1; i >= 0; --i) IntBit((rest >> i) & 1);
  }

  // The symbol-ID procedure over contexts base .. base + 2^(codeLen + 1) - 1.
  void Iaid(uint32_t codeLen, uint32_t id, int base = 0) {
    // The context is 1 followed by the bits coded so far: with codeLen 2 and id 2, the bit 1 goes
    // in base + 1 and the bit 0 in base + 3.
    uint32_t prev = 1;
    for (int i = static_cast<int>(codeLen) - 1; i >= 0; --i) {
      int bit = (id >> i) & 1;
      Bit(base + static_cast<int>(prev), bit);
      prev = (prev << 1) | static_cast<uint32_t>(bit);
    }
  }

  std::vector<uint8_t> Finish() {
    // Sets as many low bits of c_ as it can while staying below c_ + a_, then flushes the register
    // in two bytes.
    uint32_t temp = c_ + a_;
    c_ |= 0xFFFF;
    if (c_ >= temp) c_ -= 0x8000;
    c_ <<= ct_;
    ByteOut();
    c_ <<= ct_;
    ByteOut();
    // Skips the placeholder first byte, and drops a trailing 0xFF so that the closing marker's
    // 0xFF does not follow another one.
    std::vector<uint8_t> out(bytes_.begin() + 1, bytes_.end());
    if (!out.empty() && out.back() == 0xFF) out.pop_back();
    out.push_back(0xFF);
    out.push_back(0xAC);
    return out;
  }

 private:
  static constexpr uint32_t kQe[47] = {
      0x5601, 0x3401, 0x1801, 0x0AC1, 0x0521, 0x0221, 0x5601, 0x5401, 0x4801, 0x3801, 0x3001, 0x2401,
      0x1C01, 0x1601, 0x5601, 0x5401, 0x5101, 0x4801, 0x3801, 0x3401, 0x3001, 0x2801, 0x2401, 0x2201,
      0x1C01, 0x1801, 0x1601, 0x1401, 0x1201, 0x1101, 0x0AC1, 0x09C1, 0x08A1, 0x0521, 0x0441, 0x02A1,
      0x0221, 0x0141, 0x0111, 0x0085, 0x0049, 0x0025, 0x0015, 0x0009, 0x0005, 0x0001, 0x5601};
  static constexpr int kNmps[47] = {1,  2,  3,  4,  5,  38, 7,  8,  9,  10, 11, 12, 13, 29, 15, 16,
                                    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                                    33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 45, 46};
  static constexpr int kNlps[47] = {1,  6,  9,  12, 29, 33, 6,  14, 14, 14, 17, 18, 20, 21, 14, 14,
                                    15, 16, 17, 18, 19, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                    30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 46};
  static constexpr int kSwitch[47] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

  // prev_ takes one more bit per coded bit; from 256 on, it keeps its low 8 bits with bit 8 set,
  // so every context stays in base_ .. base_ + 511.
  void IntBit(int bit) {
    Bit(base_ + static_cast<int>(prev_), bit);
    prev_ = prev_ < 256 ? (prev_ << 1) | static_cast<uint32_t>(bit)
                        : ((((prev_ << 1) | static_cast<uint32_t>(bit)) & 511) | 256);
  }

  void CodeLps(int cx) {
    uint32_t q = kQe[index_[cx]];
    a_ -= q;
    // When what is left is smaller than q, the LPS takes the larger part by moving c_ up and
    // keeping a_.
    if (a_ < q) {
      c_ += q;
    } else {
      a_ = q;
    }
    if (kSwitch[index_[cx]]) mps_[cx] = 1 - mps_[cx];
    index_[cx] = kNlps[index_[cx]];
    Renormalise();
  }

  void CodeMps(int cx) {
    uint32_t q = kQe[index_[cx]];
    a_ -= q;
    // While a_ keeps bit 15 set, the MPS needs no renormalising and no change of state.
    if ((a_ & 0x8000) == 0) {
      if (a_ < q) {
        a_ = q;
      } else {
        c_ += q;
      }
      index_[cx] = kNmps[index_[cx]];
      Renormalise();
    } else {
      c_ += q;
    }
  }

  // Doubles a_ and c_ until bit 15 of a_ is set again, and emits a byte every ct_ shifts.
  void Renormalise() {
    do {
      a_ <<= 1;
      c_ <<= 1;
      if (--ct_ == 0) ByteOut();
    } while ((a_ & 0x8000) == 0);
  }

  void ByteOut() {
    uint8_t& b = bytes_.back();
    // After a 0xFF byte only 7 bits go out, so that a later carry cannot reach that byte.
    if (b == 0xFF) {
      bytes_.push_back(static_cast<uint8_t>(c_ >> 20));
      c_ &= 0xFFFFF;
      ct_ = 7;
    } else if (c_ < 0x8000000) {
      bytes_.push_back(static_cast<uint8_t>(c_ >> 19));
      c_ &= 0x7FFFF;
      ct_ = 8;
    } else {
      // A carry out of c_ is added to the byte before; if that turns it into 0xFF, the 7-bit rule
      // applies to the new byte.
      ++b;
      if (b == 0xFF) {
        c_ &= 0x7FFFFFF;
        bytes_.push_back(static_cast<uint8_t>(c_ >> 20));
        c_ &= 0xFFFFF;
        ct_ = 7;
      } else {
        bytes_.push_back(static_cast<uint8_t>(c_ >> 19));
        c_ &= 0x7FFFF;
        ct_ = 8;
      }
    }
  }

  // The state-table index of each context.
  std::vector<int> index_;
  std::vector<int> mps_;
  uint32_t a_ = 0x8000;
  uint32_t c_ = 0;
  // The number of shifts left before the next byte is due.
  int ct_ = 12;
  uint32_t prev_ = 1;
  int base_ = 0;
  std::vector<uint8_t> bytes_{0};  // the byte before the output, which a carry may touch
};

}  // namespace mqtest
