// The block buffering and final padding that MD5 and SHA-256 share: both hash 64-byte blocks and end with a
// 0x80 byte, zeros and the message length in bits, differing only in that length's byte order. Derived
// provides Compress(const uint8_t block[64]).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

template <typename Derived>
class PdfBlockDigest {
 protected:
  void StartBlocks() {
    totalLength_ = 0;
    buffered_ = 0;
  }

  void UpdateBlocks(const uint8_t* data, size_t length) {
    if (length == 0) return;
    totalLength_ += length;
    Derived* self = static_cast<Derived*>(this);
    if (buffered_ > 0) {
      size_t take = 64 - buffered_ < length ? 64 - buffered_ : length;
      std::memcpy(buffer_ + buffered_, data, take);
      buffered_ += take;
      data += take;
      length -= take;
      if (buffered_ < 64) return;
      self->Compress(buffer_);
      buffered_ = 0;
    }
    for (; length >= 64; data += 64, length -= 64) self->Compress(data);
    if (length > 0) std::memcpy(buffer_, data, length);
    buffered_ = length;
  }

  // Pads to 56 bytes past a block boundary and appends the bit length.
  void FinishBlocks(bool bigEndianLength) {
    uint64_t bits = totalLength_ * 8;
    uint8_t tail[72] = {0x80};
    size_t padLength = buffered_ < 56 ? 56 - buffered_ : 120 - buffered_;
    for (int i = 0; i < 8; ++i) {
      tail[padLength + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (bigEndianLength ? 56 - 8 * i : 8 * i));
    }
    UpdateBlocks(tail, padLength + 8);
  }

 private:
  uint64_t totalLength_ = 0;  // bytes hashed so far
  uint8_t buffer_[64];        // the incomplete block
  size_t buffered_ = 0;
};
