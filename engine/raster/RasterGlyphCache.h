// The glyph bitmap cache of one font: glyphs keyed by character code and quarter-pixel position, each kept
// at its own size within a byte budget, the least recently used going first when a new one needs room.
// Every variant of every glyph competes for the same bytes, so a text drawn at many positions keeps as
// many glyphs as the budget holds rather than as many as fixed slots of the font's largest glyph would.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/raster/RasterGlyphBitmap.h"

class RasterGlyphCache {
 public:
  // The budget always holds this many glyphs of the font's largest size.
  static constexpr int32_t kWays = 8;
  // The budget of a font whose largest glyphs are small enough: kWays of them may need more.
  static constexpr int64_t kTargetBytes = 0x20000;
  // A font whose kWays largest glyphs would need more than this is not cached at all: huge glyphs are
  // rendered each time instead of tying up hundreds of megabytes.
  static constexpr int64_t kMaxSetBytes = int64_t{4} << 20;
  // Bytes counted for each glyph on top of its bitmap: its record and index entry.
  static constexpr int64_t kEntryBytes = 64;

  // A cache for glyphs of at most glyphWidth x glyphHeight pixels, or null when kWays such glyphs would be
  // larger than kMaxSetBytes (or the size is not positive).
  static std::unique_ptr<RasterGlyphCache> Create(int64_t glyphWidth, int64_t glyphHeight, bool antiAliased);
  ~RasterGlyphCache();
  RasterGlyphCache(const RasterGlyphCache&) = delete;
  RasterGlyphCache& operator=(const RasterGlyphCache&) = delete;

  // A hit fills out (data in the cache, not to be freed, valid until the next Store) and makes the glyph the
  // most recently used.
  bool Lookup(int32_t code, int32_t xFraction, int32_t yFraction, RasterGlyphBitmap* out);
  // Copies glyph into the cache as the most recently used, making room by dropping the least recently used,
  // and points out at the copy; false, and nothing changed, when the glyph is larger than the font's box
  // or of the other depth.
  bool Store(int32_t code, int32_t xFraction, int32_t yFraction, const RasterGlyphBitmap& glyph,
             RasterGlyphBitmap* out);

  int32_t GetGlyphWidth() const { return glyphWidth_; }
  int32_t GetGlyphHeight() const { return glyphHeight_; }
  // Bytes of the largest glyph's bitmap.
  int32_t GetGlyphSize() const { return glyphSize_; }
  int64_t GetBudget() const { return budget_; }
  // Bytes counted now (bitmaps and kEntryBytes per glyph), never above the budget.
  int64_t GetBytes() const { return bytes_; }
  int32_t GetCount() const { return static_cast<int32_t>(index_.size()); }
  bool IsAntiAliased() const { return antiAliased_; }
  // Lookups answered from the cache, and lookups that were not.
  int64_t GetHits() const { return hits_; }
  int64_t GetMisses() const { return misses_; }

  // The recency list and the index hold the same glyphs, every glyph fits the box, and the bytes add up
  // within the budget.
  bool Validate() const;

 private:
  struct Entry {
    uint64_t key = 0;
    RasterGlyphBitmap glyph;  // data owned by the cache
    int64_t bytes = 0;        // counted bytes
    int32_t newer = -1, older = -1;
  };

  RasterGlyphCache(int32_t glyphWidth, int32_t glyphHeight, int32_t glyphSize, int64_t budget, bool antiAliased);
  static uint64_t Key(int32_t code, int32_t xFraction, int32_t yFraction);
  void Unlink(int32_t i);
  void LinkNewest(int32_t i);
  void Drop(int32_t i);

  int32_t glyphWidth_, glyphHeight_, glyphSize_;
  int64_t budget_;
  bool antiAliased_;
  std::vector<Entry> entries_;
  std::vector<int32_t> freeEntries_;
  std::unordered_map<uint64_t, int32_t> index_;
  int32_t newest_ = -1, oldest_ = -1;
  int64_t bytes_ = 0;
  int64_t hits_ = 0, misses_ = 0;
};
