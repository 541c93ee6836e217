/*
 * Caches rendered glyph bitmaps for one Type 3 font object and transform. The constructor sizes
 * one slot from the glyph box, falling back to a fixed square when the box is unusable. It then
 * picks how many sets of kWays slots the data budget allows. A glyph is stored by calling Reserve,
 * which takes the oldest slot of the code's set and ages the rest, and then Fill for that slot.
 * Lookup finds a filled slot and GetGlyph describes its bytes.
 */
#include "engine/raster/RasterType3GlyphCache.h"

#include <cstring>

#include "engine/raster/RasterBitmap.h"
#include "engine/raster/RasterTypes.h"

RasterType3GlyphCache::RasterType3GlyphCache(int32_t objNum, int32_t gen, double m11, double m12, double m21,
                                             double m22, int32_t glyphX, int32_t glyphY, int32_t glyphW,
                                             int32_t glyphH, bool validBox, bool antiAliased)
    : objNum_(objNum),
      gen_(gen),
      matrix_{m11, m12, m21, m22},
      glyphX_(glyphX),
      glyphY_(glyphY),
      glyphW_(glyphW),
      glyphH_(glyphH),
      validBox_(validBox),
      antiAliased_(antiAliased) {
  // The quotient test comes first so that the product is only formed when it fits.
  if (glyphW_ <= 0 || glyphH_ <= 0 || glyphW_ > 0x7fffffff / glyphH_ || glyphW_ * glyphH_ > kMaxArea) {
    // A box with no area, an area that overflows int32, or an area above kMaxArea is replaced by a
    // kFallbackSize square and marked invalid.
    glyphW_ = glyphH_ = kFallbackSize;
    validBox_ = false;
  }
  // Monochrome rows are packed eight pixels to a byte and rounded up. Example: a 10 by 20 glyph
  // takes 2 * 20 = 40 bytes, or 200 bytes when anti-aliased.
  glyphSize_ = antiAliased_ ? glyphW_ * glyphH_ : ((glyphW_ + 7) >> 3) * glyphH_;
  sets_ = 8;
  while (sets_ > 1 && static_cast<int64_t>(glyphSize_) * sets_ * kWays > kMaxDataBytes) sets_ >>= 1;
  const int32_t slots = sets_ * kWays;
  data_ = CheckedAllocArrayOf<uint8_t>(static_cast<int64_t>(slots) * glyphSize_);
  try {
    tags_ = CheckedAllocArrayOf<RasterType3CacheTag>(slots);
    places_.resize(static_cast<size_t>(slots));
  } catch (...) {
    CheckedFree(data_);
    CheckedFree(tags_);
    throw;
  }
  for (int32_t i = 0; i < slots; ++i) tags_[i] = {0, static_cast<uint16_t>(i & 7)};
}

RasterType3GlyphCache::~RasterType3GlyphCache() {
  CheckedFree(data_);
  CheckedFree(tags_);
}

bool RasterType3GlyphCache::Matches(int32_t objNum, int32_t gen, const double ctm[4]) const {
  // The transform is compared with exact floating-point equality.
  return objNum == objNum_ && gen == gen_ && ctm[0] == matrix_[0] && ctm[1] == matrix_[1] && ctm[2] == matrix_[2] &&
         ctm[3] == matrix_[3];
}

int32_t RasterType3GlyphCache::Lookup(int32_t code, const std::string* place) const {
  const int32_t start = SetStart(code);
  for (int32_t i = start; i < start + kWays; ++i) {
    if ((tags_[i].word & kFilled) && tags_[i].code == static_cast<uint16_t>(code) &&
        (places_[i].empty() || (place && places_[i] == *place))) {
      return i;
    }
  }
  return -1;
}

bool RasterType3GlyphCache::HoldsPlaced(int32_t code) const {
  const int32_t start = SetStart(code);
  for (int32_t i = start; i < start + kWays; ++i) {
    if ((tags_[i].word & kFilled) && tags_[i].code == static_cast<uint16_t>(code) && !places_[i].empty()) {
      return true;
    }
  }
  return false;
}

int32_t RasterType3GlyphCache::Reserve(int32_t code) {
  const int32_t start = SetStart(code);
  int32_t slot = -1;
  for (int32_t i = start; i < start + kWays; ++i) {
    // The slot with age kWays - 1 is the least recently reserved one and is taken. Its word goes
    // to 0, which clears the filled flag, so Lookup misses it until Fill.
    if ((tags_[i].word & 0x7fff) == kWays - 1) {
      slot = i;
      tags_[i].code = static_cast<uint16_t>(code);
      tags_[i].word = 0;  // age 0, not filled yet
    } else {
      // Each other slot ages by one and keeps its filled flag. Ages that were distinct before stay
      // distinct, since the taken slot moved to 0.
      tags_[i].word = static_cast<uint16_t>((tags_[i].word & kFilled) | ((tags_[i].word & 0x7fff) + 1));
    }
  }
  RASTER_VALIDATE(*this);
  return slot;
}

bool RasterType3GlyphCache::Fill(int32_t slot, int32_t code, const RasterBitmap& bitmap, const std::string& place) {
  if (slot < 0 || slot >= sets_ * kWays) return false;
  RasterType3CacheTag& tag = tags_[slot];
  // Fill accepts only a slot reserved for this code and not yet filled, so a slot reused meanwhile
  // by another code is refused.
  if (tag.code != static_cast<uint16_t>(code) || (tag.word & kFilled)) return false;
  const RasterPixelFormat want = antiAliased_ ? kMono8 : kMono1;
  // The bitmap must have the cache's depth and be at least the glyph size. Only its top-left
  // glyphW_ by glyphH_ area is copied.
  if (bitmap.GetFormat() != want || !bitmap.HasRows() || bitmap.GetWidth() < glyphW_ ||
      bitmap.GetHeight() < glyphH_) {
    return false;
  }
  const int32_t rowBytes = antiAliased_ ? glyphW_ : (glyphW_ + 7) >> 3;
  uint8_t* dst = data_ + static_cast<int64_t>(slot) * glyphSize_;
  // Rows are copied one at a time because the bitmap's row size can exceed the packed rowBytes
  // that the cache stores.
  for (int32_t y = 0; y < glyphH_; ++y) {
    std::memcpy(dst + static_cast<int64_t>(y) * rowBytes, bitmap.GetData() + static_cast<int64_t>(y) * bitmap.GetRowSize(),
                static_cast<size_t>(rowBytes));
  }
  tag.word |= kFilled;
  places_[static_cast<size_t>(slot)] = place;
  return true;
}

RasterGlyphBitmap RasterType3GlyphCache::GetGlyph(int32_t slot) const {
  RasterGlyphBitmap glyph;
  glyph.x = -glyphX_;
  glyph.y = -glyphY_;
  glyph.width = glyphW_;
  glyph.height = glyphH_;
  glyph.antiAliased = antiAliased_;
  // The pointer refers to the cache's own block. It stays valid until the cache is destroyed, and
  // its bytes change if the slot is reserved and filled again.
  glyph.data = data_ + static_cast<int64_t>(slot) * glyphSize_;
  return glyph;
}

bool RasterType3GlyphCache::Validate() const {
  // sets_ must be 1, 2, 4 or 8, and within each set every age must be below kWays and appear only
  // once.
  if (sets_ < 1 || sets_ > 8 || (sets_ & (sets_ - 1))) return false;
  for (int32_t s = 0; s < sets_; ++s) {
    int32_t seen = 0;
    for (int32_t i = 0; i < kWays; ++i) {
      const int32_t age = tags_[s * kWays + i].word & 0x7fff;
      if (age >= kWays || (seen & (1 << age))) return false;
      seen |= 1 << age;
    }
  }
  return true;
}
