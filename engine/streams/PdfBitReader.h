// Reads a decoder's input as bits. Where the data stop, the reader goes on with zero bits and counts them, so a
// decoding loop checks PassedEnd() where a result is complete instead of on every read; or, for a decoder that
// checks what it has before it takes it (deflate), it stops there and DataBits() tells how many are left.
//
// Bits wait in a 64-bit window: most significant first, the next bit at the top (most formats), or least
// significant first, the next bit at the bottom (deflate). The window holds nothing but zeros beyond its bits.
// Where the input holds eight more bytes the window takes them in one load; otherwise one byte at a time, and
// only as many as asked for, so a source that must not be read ahead (an inline image) never is.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/streams/PdfDecoderInput.h"

class PdfStream;

static_assert(std::endian::native == std::endian::little, "the bit reader loads input words little-endian");

enum class PdfBitOrder { kMsbFirst, kLsbFirst };
// What the reader does where the data stop: goes on with zero bits, or stops with the bits it has.
enum class PdfPastEnd { kZeros, kStop };

// Bytes where every input byte is data, up to the end of the input. A byte policy gives the reader its bytes:
// Next() is the next data byte or -1 where the data stop (and Stopped() from then on), Accepts(word) whether
// eight input bytes may go into the window as they are.
class PdfPlainBytes {
 public:
  void Restart() { stopped_ = false; }
  bool Stopped() const { return stopped_; }
  static constexpr bool Accepts(uint64_t) { return true; }
  int Next(PdfDecoderInput& input) {
    const int c = input.Get();
    if (c < 0) stopped_ = true;
    return c;
  }

 private:
  bool stopped_ = false;
};

template <PdfBitOrder Order, typename Bytes = PdfPlainBytes, PdfPastEnd End = PdfPastEnd::kZeros>
class PdfBitReaderOf {
 public:
  // Starts over on a freshly reset source.
  void Start(PdfStream* source) {
    input_.Start(source);
    bytes_.Restart();
    Drop();
  }
  // Drops the bits in the window, zero bits among them; the input goes on where it was.
  void Drop() {
    window_ = 0;
    bits_ = padBits_ = 0;
  }

  // At least n (at most 56) bits in the window, taking input bytes only as needed (fewer where the data end,
  // with kStop).
  void Need(int n) {
    if (bits_ < n) Refill(n);
  }
  // At least n bits in the window, topping it up to 57 or more (most significant first only).
  void Ensure(int n) {
    static_assert(Order == PdfBitOrder::kMsbFirst);
    if (bits_ < n) Refill(57);
  }

  // The next n (1 to 32) bits in the window, not consumed.
  uint32_t Peek(int n) const {
    if constexpr (Order == PdfBitOrder::kMsbFirst) {
      return static_cast<uint32_t>(window_ >> (64 - n));
    } else {
      return static_cast<uint32_t>(window_) & ((uint32_t{2} << (n - 1)) - 1);
    }
  }
  // The whole window, next bit at the top (most significant first) or at the bottom.
  uint64_t Window() const { return window_; }
  // Consumes n (0 to 63, at most the bits in the window) bits.
  void Consume(int n) {
    if constexpr (Order == PdfBitOrder::kMsbFirst) {
      window_ <<= n;
    } else {
      window_ >>= n;
    }
    bits_ -= n;
  }
  // The next n (1 to 32) bits in the window, consumed.
  uint32_t Take(int n) {
    const uint32_t v = Peek(n);
    Consume(n);
    return v;
  }
  // The next n (0 to 32) bits, read as needed.
  uint32_t GetBits(int n) {
    Need(n);
    if (n == 0) return 0;
    return Take(n);
  }
  // The next whole byte; the bits left of the current one are dropped.
  uint32_t GetByte() {
    AlignToByte();
    return GetBits(8);
  }
  // Consumes n bits, or all in the window when it holds fewer.
  void Skip(int n) { Consume(n < bits_ ? n : bits_); }
  // Drops the bits left of the current byte.
  void AlignToByte() { Consume(bits_ & 7); }

  // Whether any bit consumed so far lay past where the data stop.
  bool PassedEnd() const { return bits_ < padBits_; }
  // Data bits in the window (not the zero bits after them); 0 or less once the data are used up.
  int DataBits() const {
    if constexpr (End == PdfPastEnd::kStop) {
      return bits_;
    } else {
      return bits_ - padBits_;
    }
  }

  // The window's invariants: its bit count in range and nothing but zeros beyond its bits.
  bool Consistent() const {
    if (bits_ < 0 || bits_ > 64 || padBits_ < 0) return false;
    if (bits_ == 64) return true;
    if constexpr (Order == PdfBitOrder::kMsbFirst) {
      return (window_ << bits_) == 0;
    } else {
      return (window_ >> bits_) == 0;
    }
  }

  // The input itself, for a decoder's headers and raw stretches; the window must be empty (or dropped).
  PdfDecoderInput& Input() { return input_; }
  Bytes& ByteSource() { return bytes_; }

 private:
  // Tops the window up to target (bits_ < target <= 57) bits: a word at a time where the input has one, else
  // byte by byte, with zero bytes where the data stop.
  void Refill(int target) {
    if (!bytes_.Stopped()) {
      if (input_.Available() < 8 && input_.ReadsAhead()) input_.Fill();
      if (input_.Available() >= 8) {
        uint64_t v;
        std::memcpy(&v, input_.Cursor(), 8);
        if constexpr (Order == PdfBitOrder::kMsbFirst) {
          const int bytes = (64 - bits_) >> 3;
          const uint64_t taken = bytes == 8 ? v : v & ((uint64_t{1} << (bytes * 8)) - 1);
          if (Bytes::Accepts(taken)) {
            uint64_t big = __builtin_bswap64(v);
            big &= ~uint64_t{0} << (64 - bytes * 8);
            window_ |= big >> bits_;
            bits_ += bytes * 8;
            input_.Advance(bytes);
            return;
          }
        } else {
          const int bytes = (63 - bits_) >> 3;
          const uint64_t taken = v & ((uint64_t{1} << (bytes * 8)) - 1);
          if (Bytes::Accepts(taken)) {
            window_ |= taken << bits_;
            bits_ += bytes * 8;
            input_.Advance(bytes);
            return;
          }
        }
      }
      while (bits_ < target) {
        const int c = bytes_.Next(input_);
        if (c < 0) break;
        if constexpr (Order == PdfBitOrder::kMsbFirst) {
          window_ |= static_cast<uint64_t>(c) << (56 - bits_);
        } else {
          window_ |= static_cast<uint64_t>(c) << bits_;
        }
        bits_ += 8;
      }
      if (bits_ >= target) return;
    }
    if constexpr (End == PdfPastEnd::kStop) return;
    // Past the end: whole zero bytes, which the window already holds.
    const int pad = (target - bits_ + 7) & ~7;
    bits_ += pad;
    padBits_ += pad;
  }

  PdfDecoderInput input_;
  Bytes bytes_;
  uint64_t window_ = 0;
  int bits_ = 0;     // bits in the window, zero bits past the data end among them
  int padBits_ = 0;  // zero bits added past the data end since the window was last dropped
};

// Most significant bit first over plain bytes.
using PdfBitReader = PdfBitReaderOf<PdfBitOrder::kMsbFirst>;
