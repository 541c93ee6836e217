// Coverage bitmaps of Type 3 glyphs already drawn, for one font at one device transform: a set-associative
// table of fixed-size slots, replaced first in, first out within a set. A slot is reserved before its
// glyph procedure runs and becomes visible to lookups only once its bitmap has been filled. A glyph whose
// procedure took names from the resources of the place where it was shown (a font without resources of its
// own) is kept with its place: what those names resolved to, so that it serves where they resolve alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/raster/RasterGlyphBitmap.h"

class RasterBitmap;

// Code, then a word whose bit 15 marks a filled slot and whose low 15 bits are its age within its set.
struct RasterType3CacheTag {
  uint16_t code;
  uint16_t word;
};

class RasterType3GlyphCache {
 public:
  static constexpr int32_t kWays = 8;
  static constexpr int32_t kMaxArea = 100000;      // larger boxes fall back to kFallbackSize
  static constexpr int32_t kFallbackSize = 100;
  static constexpr int32_t kMaxDataBytes = 0x20000;  // sets are halved until the data fits, down to one
  static constexpr uint16_t kFilled = 0x8000;

  // A glyph box that is empty or larger than kMaxArea pixels becomes kFallbackSize square with validBox false.
  RasterType3GlyphCache(int32_t objNum, int32_t gen, double m11, double m12, double m21, double m22, int32_t glyphX,
                        int32_t glyphY, int32_t glyphW, int32_t glyphH, bool validBox, bool antiAliased);
  ~RasterType3GlyphCache();
  RasterType3GlyphCache(const RasterType3GlyphCache&) = delete;
  RasterType3GlyphCache& operator=(const RasterType3GlyphCache&) = delete;

  // Same font object and exactly the same linear part of the transform.
  bool Matches(int32_t objNum, int32_t gen, const double ctm[4]) const;

  // The filled slot holding code for place (what the names a glyph procedure looked up resolved to, as
  // PdfResourceUses records them; null for none), or -1: a glyph kept for no place serves every place, one
  // kept for a place only that one. A hit changes no ages.
  int32_t Lookup(int32_t code, const std::string* place = nullptr) const;
  // The filled slot holding code for a place of its own that fits (given that place) accepts, or -1.
  template <typename Fits>
  int32_t LookupPlaced(int32_t code, Fits&& fits) const;
  // Whether a filled slot holds code for a place of its own.
  bool HoldsPlaced(int32_t code) const;
  // Takes the oldest slot of code's set for code (every other slot of the set ages by one) and returns it;
  // the slot stays invisible to Lookup until Fill.
  int32_t Reserve(int32_t code);
  // Copies the glyph's pixels from bitmap (kMono8 for anti-aliased caches, kMono1 otherwise, at least glyph
  // width x glyph height) into a slot reserved for code and makes it visible. False, and no change, when the
  // slot is no longer reserved for code (a nested glyph of the same set took it over) or the bitmap does not
  // fit. place is where the glyph took names from, empty for none.
  bool Fill(int32_t slot, int32_t code, const RasterBitmap& bitmap, const std::string& place = std::string());
  // The glyph record that draws a filled slot with its origin at the glyph origin (data not to be freed).
  RasterGlyphBitmap GetGlyph(int32_t slot) const;

  int32_t GetObjNum() const { return objNum_; }
  int32_t GetGen() const { return gen_; }
  const double* GetMatrix() const { return matrix_; }
  int32_t GetGlyphX() const { return glyphX_; }
  int32_t GetGlyphY() const { return glyphY_; }
  int32_t GetGlyphWidth() const { return glyphW_; }
  int32_t GetGlyphHeight() const { return glyphH_; }
  bool IsValidBox() const { return validBox_; }
  bool IsAntiAliased() const { return antiAliased_; }
  int32_t GetGlyphSize() const { return glyphSize_; }
  int32_t GetSets() const { return sets_; }
  const RasterType3CacheTag* GetTags() const { return tags_; }
  const std::string& GetPlace(int32_t slot) const { return places_[slot]; }
  const uint8_t* GetSlotData(int32_t slot) const { return data_ + static_cast<int64_t>(slot) * glyphSize_; }

  // Every set's ages are a permutation of 0..7.
  bool Validate() const;

 private:
  int32_t SetStart(int32_t code) const { return (code & (sets_ - 1)) * kWays; }

  int32_t objNum_, gen_;
  double matrix_[4];
  int32_t glyphX_, glyphY_, glyphW_, glyphH_;
  bool validBox_;
  bool antiAliased_;
  int32_t glyphSize_ = 0;
  int32_t sets_ = 8;
  uint8_t* data_ = nullptr;
  RasterType3CacheTag* tags_ = nullptr;
  std::vector<std::string> places_;  // per slot, the place its glyph was kept for (empty: every place)
};

template <typename Fits>
int32_t RasterType3GlyphCache::LookupPlaced(int32_t code, Fits&& fits) const {
  const int32_t start = SetStart(code);
  for (int32_t i = start; i < start + kWays; ++i) {
    if ((tags_[i].word & kFilled) && tags_[i].code == static_cast<uint16_t>(code) && !places_[i].empty() &&
        fits(places_[i])) {
      return i;
    }
  }
  return -1;
}
