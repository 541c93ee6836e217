// The glyph bitmap cache of one font: a set-associative table of fixed-size slots keyed by character code
// and quarter-pixel position, replaced least recently used first within a set. The set is chosen by code
// and horizontal position together.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/raster/RasterGlyphBitmap.h"

// One slot's tag: what it holds and its age. The word has bit 31 set while the slot holds a glyph and the
// slot's age (0 newest .. 7 oldest) in its low bits; the ages of a set always form a permutation of 0..7.
struct RasterFontCacheTag {
  int32_t code;
  int16_t xFraction;
  int16_t yFraction;
  uint32_t word;
  int32_t x, y, width, height;  // the cached glyph's record
};

class RasterGlyphCache {
 public:
  static constexpr int32_t kWays = 8;
  static constexpr int32_t kMaxSets = 8;
  // Sets are halved, down to one, until the slot data fits this many bytes.
  static constexpr int64_t kTargetBytes = 0x20000;
  // A set larger than this is not cached at all: huge glyphs are rendered each time instead of tying up
  // hundreds of megabytes in slots.
  static constexpr int64_t kMaxSetBytes = int64_t{4} << 20;
  static constexpr uint32_t kValid = 0x80000000u;

  // A cache for glyphs of at most glyphWidth x glyphHeight pixels, or null when one set of such slots would be
  // larger than kMaxSetBytes (or the size is not positive).
  static std::unique_ptr<RasterGlyphCache> Create(int64_t glyphWidth, int64_t glyphHeight, bool antiAliased);
  ~RasterGlyphCache();
  RasterGlyphCache(const RasterGlyphCache&) = delete;
  RasterGlyphCache& operator=(const RasterGlyphCache&) = delete;

  // A hit fills out (data in the slot, not to be freed) and makes the slot the newest of its set.
  bool Lookup(int32_t code, int32_t xFraction, int32_t yFraction, RasterGlyphBitmap* out);
  // Copies glyph into the oldest slot of code's set, which becomes the newest, and points out at the copy;
  // false, and nothing changed, when the glyph is larger than a slot.
  bool Store(int32_t code, int32_t xFraction, int32_t yFraction, const RasterGlyphBitmap& glyph,
             RasterGlyphBitmap* out);

  int32_t GetGlyphWidth() const { return glyphWidth_; }
  int32_t GetGlyphHeight() const { return glyphHeight_; }
  int32_t GetGlyphSize() const { return glyphSize_; }
  int32_t GetSets() const { return sets_; }
  bool IsAntiAliased() const { return antiAliased_; }
  const RasterFontCacheTag* GetTags() const { return tags_; }
  // Lookups answered from a slot, and lookups that were not.
  int64_t GetHits() const { return hits_; }
  int64_t GetMisses() const { return misses_; }

  // Each set's ages form a permutation of 0..7, and every valid tag's glyph fits its slot.
  bool Validate() const;

 private:
  RasterGlyphCache(int32_t glyphWidth, int32_t glyphHeight, int32_t glyphSize, int32_t sets, bool antiAliased);
  // A code's quarter-pixel variants go to different sets (as far as there are sets), so that a glyph drawn at
  // several positions does not evict itself; fraction 0 keeps the code's own set.
  int32_t SetOf(int32_t code, int32_t xFraction) const {
    const int32_t stride = sets_ >= 4 ? sets_ / 4 : 1;
    return static_cast<int32_t>((static_cast<uint32_t>(code) + static_cast<uint32_t>(xFraction) * stride) &
                                static_cast<uint32_t>(sets_ - 1));
  }
  int32_t SetStart(int32_t code, int32_t xFraction) const { return SetOf(code, xFraction) * kWays; }
  uint8_t* Slot(int32_t i) const { return data_ + static_cast<int64_t>(i) * glyphSize_; }
  void FillRecord(const RasterFontCacheTag& tag, int32_t slot, RasterGlyphBitmap* out) const;

  int32_t glyphWidth_, glyphHeight_, glyphSize_, sets_;
  bool antiAliased_;
  uint8_t* data_ = nullptr;
  RasterFontCacheTag* tags_ = nullptr;
  int64_t hits_ = 0, misses_ = 0;
};
