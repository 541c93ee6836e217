// A memo of nearest palette indexes for the colour loops of colour reduction and resampling.
#pragma once

#include <cstdint>

#include "image/ImageAlloc.h"
#include "image/PixImage.h"

// Remembers the nearest palette index of every colour already looked up. The answer depends on the colour alone
// (the search and its tie rule are fixed for one palette), so the result is the same as searching each time.
class NearestIndexMemo {
 public:
  explicit NearestIndexMemo(PixImage& target) : target_(target) {
    keys_ = static_cast<uint32_t*>(ImageAllocZeroed(kSlots * sizeof(uint32_t)));
    values_ = static_cast<uint8_t*>(ImageAlloc(kSlots));
  }
  ~NearestIndexMemo() {
    ImageFree(keys_);
    ImageFree(values_);
  }
  NearestIndexMemo(const NearestIndexMemo&) = delete;
  NearestIndexMemo& operator=(const NearestIndexMemo&) = delete;

  uint8_t Find(uint8_t blue, uint8_t green, uint8_t red) {
    const uint32_t rgb = blue | (green << 8) | (static_cast<uint32_t>(red) << 16);
    if (!keys_ || !values_) return target_.GetNearestIndex(RGBQUAD{blue, green, red, 0});
    const uint32_t slot = (rgb * 2654435761u) >> (32 - kSlotBits);
    const uint32_t key = rgb | 0x01000000u;
    if (keys_[slot] != key) {
      keys_[slot] = key;
      values_[slot] = target_.GetNearestIndex(RGBQUAD{blue, green, red, 0});
    }
    return values_[slot];
  }

 private:
  static constexpr int kSlotBits = 16;
  static constexpr int64_t kSlots = int64_t{1} << kSlotBits;
  PixImage& target_;
  uint32_t* keys_;
  uint8_t* values_;
};
