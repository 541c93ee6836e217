// Result codes, clip answers and the small numeric helpers that the rasteriser's classes share: safe
// double-to-int conversion of device coordinates, array growth through the checked allocators, and the
// self-check hook that sanitizer builds turn on.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/CheckedAlloc.h"

// Result of the rasteriser's operations. Code 5 is not used.
enum RasterError : int32_t {
  kRasterOk = 0,
  kRasterNoCurrentPoint = 1,
  kRasterEmptyPath = 2,
  kRasterOnePointSubpath = 3,
  kRasterNoSavedState = 4,
  kRasterNoGlyph = 6,
  kRasterModeMismatch = 7,
  kRasterSingularMatrix = 8,
};

// How a rectangle or span relates to the clip region.
enum RasterClipResult : int32_t {
  kClipAllInside = 0,
  kClipAllOutside = 1,
  kClipPartial = 2,
};

// Device coordinates are clamped to this magnitude before scan conversion, so that scaling by 4 for
// anti-aliasing and slope arithmetic stay finite; no bitmap comes anywhere near it.
constexpr double kRasterMaxCoord = 1e12;

// Integer pixel and sub-sample coordinates derived from doubles are clamped to +-this: beyond any bitmap
// column (an anti-aliased bitmap is at most 2^29 pixels wide) with room for + 1 and x 2 in 32 bits.
constexpr int32_t kRasterIntLimit = 1 << 29;

// floor(v) as an int, clamped to +-kRasterIntLimit; NaN gives -kRasterIntLimit.
inline int32_t RasterFloorToInt(double v) {
  if (!(v > -kRasterIntLimit)) return -kRasterIntLimit;
  if (v >= kRasterIntLimit) return kRasterIntLimit;
  // Within the limits the truncation, less one below a negative fraction, is the floor: cheaper than the
  // general floor on machines without a rounding instruction.
  const int32_t t = static_cast<int32_t>(v);
  return v < static_cast<double>(t) ? t - 1 : t;
}

// ceil(v) as an int, clamped like RasterFloorToInt.
inline int32_t RasterCeilToInt(double v) {
  if (!(v > -kRasterIntLimit)) return -kRasterIntLimit;
  if (v >= kRasterIntLimit) return kRasterIntLimit;
  const int32_t t = static_cast<int32_t>(v);
  return v > static_cast<double>(t) ? t + 1 : t;
}

// Clamps a finite or infinite coordinate into +-kRasterMaxCoord; NaN stays NaN so callers can drop it.
inline double RasterClampCoord(double v) {
  if (v > kRasterMaxCoord) return kRasterMaxCoord;
  if (v < -kRasterMaxCoord) return -kRasterMaxCoord;
  return v;
}

// An opacity 0..1 as the byte a pipe takes: floor(a x 255 + 0.5), clamped, NaN as 0.
inline uint8_t RasterAlphaByte(double a) {
  if (!(a > 0)) return 0;
  if (a >= 1) return 255;
  return static_cast<uint8_t>(std::floor(a * 255.0 + 0.5));
}

// Floor division by 4 (sub-samples to pixels), correct for negative values.
inline int32_t RasterFloorDiv4(int32_t v) { return v >> 2; }

// The capacity an array must grow to so that it holds `needed` entries: `initial` when it was empty,
// then doubling. Computed in 64 bits; a count beyond 32 bits is refused like any impossible size.
inline int32_t RasterGrowCapacity(int32_t capacity, int64_t needed, int32_t initial) {
  if (needed > 0x7fffffff) throw AllocException();
  int64_t c = capacity > 0 ? capacity : initial;
  while (c < needed) c *= 2;
  return static_cast<int32_t>(c < 0x7fffffff ? c : 0x7fffffff);
}

// A scratch array from the checked allocators, freed when it goes out of scope (also when an
// AllocException passes through).
template <typename T>
class RasterScratch {
 public:
  explicit RasterScratch(int32_t count) : p_(CheckedAllocArrayOf<T>(count)) {}
  ~RasterScratch() { CheckedFree(p_); }
  RasterScratch(const RasterScratch&) = delete;
  RasterScratch& operator=(const RasterScratch&) = delete;
  T* get() const { return p_; }
  T& operator[](int64_t i) const { return p_[i]; }

 private:
  T* p_;
};

// One heap block of T kept per thread between the owners that use it in turn: a page is filled path after
// path, each fill building and dropping its edge and crossing arrays, and a fresh large block costs a page
// fault per 4 KB on first use. Blocks above kMaxBytes are freed as usual.
template <typename T>
class RasterRecycledBlock {
 public:
  static constexpr int64_t kMaxBytes = 4 << 20;

  // The block the last owner left (null when none) and its capacity in elements; the caller owns it.
  static T* Take(int32_t* capacity) {
    Holder& h = Get();
    T* block = h.block;
    *capacity = h.capacity;
    h.block = nullptr;
    h.capacity = 0;
    return block;
  }
  // Keeps the block for the next owner on this thread (freeing the one kept before).
  static void Give(T* block, int32_t capacity) {
    if (!block) return;
    if (static_cast<int64_t>(capacity) * static_cast<int64_t>(sizeof(T)) > kMaxBytes) {
      CheckedFree(block);
      return;
    }
    Holder& h = Get();
    CheckedFree(h.block);
    h.block = block;
    h.capacity = capacity;
  }

 private:
  struct Holder {
    T* block = nullptr;
    int32_t capacity = 0;
    ~Holder() { CheckedFree(block); }
  };
  static Holder& Get() {
    thread_local Holder holder;
    return holder;
  }
};

// A scratch array of at least `count` T in the block this thread's last user of one left, handed on to the
// next user when it goes out of scope (also when an AllocException passes through).
template <typename T>
class RasterRecycledScratch {
 public:
  explicit RasterRecycledScratch(int32_t count) : p_(RasterRecycledBlock<T>::Take(&capacity_)) {
    if (count <= capacity_) return;
    CheckedFree(p_);
    p_ = nullptr;
    capacity_ = 0;
    p_ = CheckedAllocArrayOf<T>(count);
    capacity_ = count;
  }
  ~RasterRecycledScratch() { RasterRecycledBlock<T>::Give(p_, capacity_); }
  RasterRecycledScratch(const RasterRecycledScratch&) = delete;
  RasterRecycledScratch& operator=(const RasterRecycledScratch&) = delete;
  T* get() const { return p_; }

 private:
  int32_t capacity_ = 0;  // declared before p_: taking the block sets it
  T* p_;
};

// Number of set bits in each 4-bit value: the coverage count of one pixel's four samples in a row.
inline constexpr uint8_t kRasterNibbleBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Structures with subtle invariants offer a bool Validate(); builds with VELLUMOR_VALIDATE check them
// after every change and stop at the first broken one.
#ifdef VELLUMOR_VALIDATE
#define RASTER_VALIDATE(obj)                                                                      \
  do {                                                                                            \
    if (!(obj).Validate()) {                                                                      \
      std::fprintf(stderr, "%s:%d: validation of %s failed\n", __FILE__, __LINE__, #obj);        \
      std::abort();                                                                               \
    }                                                                                             \
  } while (0)
#else
#define RASTER_VALIDATE(obj) \
  do {                       \
  } while (0)
#endif
