// A JPEG 2000 codestream held in memory, decoded whole into one sample plane per tile component: headers,
// tiles and tile parts, packets with precincts and progression changes, code-blocks, the inverse wavelets and
// component transforms (over whole planes, or in bands of rows for tiles too large for that).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/CheckedAlloc.h"
#include "engine/streams/PdfImageMemoryBudget.h"

// std::allocator through the engine's checked allocation, so that a failed or oversized request raises
// AllocException like every other engine allocation.
template <typename T>
struct JpxAllocator {
  using value_type = T;
  JpxAllocator() = default;
  template <typename U>
  JpxAllocator(const JpxAllocator<U>&) {}
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(INT32_MAX)) throw AllocException();
    return CheckedAllocArrayOf<T>(static_cast<int32_t>(n));
  }
  void deallocate(T* p, size_t) { CheckedFree(p); }
  template <typename U>
  bool operator==(const JpxAllocator<U>&) const { return true; }
};
template <typename T>
using JpxVector = std::vector<T, JpxAllocator<T>>;

// An owned block of samples through the checked allocation, left uninitialised (the decoder writes every
// sample): large planes are then touched once, not cleared first. Working planes hold 32-bit samples; final
// planes hold each sample in the fewest bytes its precision needs (1, 2 or 4).
class JpxSamples {
 public:
  JpxSamples() = default;
  JpxSamples(const JpxSamples&) = delete;
  JpxSamples& operator=(const JpxSamples&) = delete;
  JpxSamples(JpxSamples&& o) noexcept : p_(o.p_), n_(o.n_), width_(o.width_) { o.p_ = nullptr, o.n_ = 0; }
  JpxSamples& operator=(JpxSamples&& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    std::swap(width_, o.width_);
    return *this;
  }
  ~JpxSamples() { CheckedFree(p_); }
  void Allocate(size_t n, int width = 4) {
    CheckedFree(p_);
    p_ = nullptr;
    n_ = 0;
    if (n > static_cast<size_t>(INT32_MAX / width)) throw AllocException();
    p_ = CheckedAllocArray(static_cast<int32_t>(n), width);
    n_ = n;
    width_ = width;
  }
  // Keeps the first size() samples' worth of bytes at a narrower width.
  void Shrink(int width) {
    if (width >= width_) return;
    if (n_ > 0) p_ = CheckedRealloc(p_, static_cast<int32_t>(n_ * static_cast<size_t>(width)));
    width_ = width;
  }
  int32_t* data() { return static_cast<int32_t*>(p_); }
  const int32_t* data() const { return static_cast<const int32_t*>(p_); }
  // The same storage holding floats (irreversible coefficients before they become samples).
  float* floats() { return static_cast<float*>(p_); }
  template <typename T>
  T* as() {
    return static_cast<T*>(p_);
  }
  template <typename T>
  const T* as() const {
    return static_cast<const T*>(p_);
  }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  // Bytes per sample.
  int width() const { return width_; }

 private:
  void* p_ = nullptr;
  size_t n_ = 0;
  int width_ = 4;
};

class PdfJpxCodestream {
 public:
  // What the decoder may hold: the final planes at their own widths plus one tile's 32-bit working planes, or,
  // for a tile whose working planes would not fit, the few rows of each level and band that decoding it in
  // bands of rows holds. Nothing smaller can be asked of the data, as a few hundred bytes validly describe a
  // huge flat picture (its code-blocks are empty).
  static constexpr int64_t kMaxBytes = static_cast<int64_t>(PdfImageMemoryBudget::kBytes);
  static constexpr int64_t kMaxTileComponents = int64_t{1} << 20;

  struct Component {
    bool isSigned = false;
    int precision = 8;
    int dx = 1, dy = 1;
    // Bytes a final sample of this component takes.
    int SampleBytes() const { return precision <= 8 ? 1 : precision <= 16 ? 2 : 4; }
  };

  // One tile component's final samples, row by row, each in its component's SampleBytes (signed components
  // as signed values).
  struct Plane {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool isSigned = false;
    JpxSamples samples;
    int32_t At(size_t i) const {
      switch (samples.width()) {
        case 1: return isSigned ? samples.as<int8_t>()[i] : samples.as<uint8_t>()[i];
        case 2: return isSigned ? samples.as<int16_t>()[i] : samples.as<uint16_t>()[i];
        default: return samples.data()[i];
      }
    }
  };

  // Reads the main header only (geometry and components); false when it is damaged.
  bool ReadHeader(const uint8_t* data, int64_t length);
  // Decodes the whole codestream; false when anything fails (the planes are then released).
  bool Decode(const uint8_t* data, int64_t length);
  // Tests: every tile takes the banded decode, which otherwise serves only tiles too large for whole planes.
  static void DecodeInBandsForTesting(bool always);

  uint32_t xSize = 0, ySize = 0, xOffset = 0, yOffset = 0;
  uint32_t tileWidth = 0, tileHeight = 0, tileXOffset = 0, tileYOffset = 0;
  uint32_t tilesAcross = 0, tilesDown = 0;
  JpxVector<Component> components;
  // tilesAcross × tilesDown × component count, tile-major.
  JpxVector<Plane> planes;

 private:
  struct Impl;
};
