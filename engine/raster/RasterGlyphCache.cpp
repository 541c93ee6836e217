#include "engine/raster/RasterGlyphCache.h"

#include <cstring>

#include "engine/document/CheckedAlloc.h"
#include "engine/raster/RasterTypes.h"

static_assert(sizeof(RasterFontCacheTag) == 28, "the tag is 28 bytes");

namespace {

int64_t GlyphBytes(int64_t width, int64_t height, bool antiAliased) {
  return antiAliased ? width * height : ((width + 7) >> 3) * height;
}

}  // namespace

std::unique_ptr<RasterGlyphCache> RasterGlyphCache::Create(int64_t glyphWidth, int64_t glyphHeight,
                                                           bool antiAliased) {
  // Each side is bounded first so that the products below stay far inside 64 bits.
  if (glyphWidth <= 0 || glyphHeight <= 0 || glyphWidth > kMaxSetBytes * 8 || glyphHeight > kMaxSetBytes) {
    return nullptr;
  }
  const int64_t glyphSize = GlyphBytes(glyphWidth, glyphHeight, antiAliased);
  if (glyphSize * kWays > kMaxSetBytes) return nullptr;
  int32_t sets = kMaxSets;
  while (sets > 1 && glyphSize * sets * kWays > kTargetBytes) sets >>= 1;
  return std::unique_ptr<RasterGlyphCache>(new RasterGlyphCache(static_cast<int32_t>(glyphWidth),
                                                                static_cast<int32_t>(glyphHeight),
                                                                static_cast<int32_t>(glyphSize), sets, antiAliased));
}

RasterGlyphCache::RasterGlyphCache(int32_t glyphWidth, int32_t glyphHeight, int32_t glyphSize, int32_t sets,
                                   bool antiAliased)
    : glyphWidth_(glyphWidth), glyphHeight_(glyphHeight), glyphSize_(glyphSize), sets_(sets),
      antiAliased_(antiAliased) {
  const int32_t slots = sets_ * kWays;
  data_ = static_cast<uint8_t*>(CheckedAllocArray(slots, glyphSize_));
  try {
    tags_ = CheckedAllocArrayOf<RasterFontCacheTag>(slots);
  } catch (...) {
    CheckedFree(data_);
    throw;
  }
  for (int32_t i = 0; i < slots; ++i) tags_[i] = {0, 0, 0, static_cast<uint32_t>(i & 7), 0, 0, 0, 0};
}

RasterGlyphCache::~RasterGlyphCache() {
  CheckedFree(data_);
  CheckedFree(tags_);
}

void RasterGlyphCache::FillRecord(const RasterFontCacheTag& tag, int32_t slot, RasterGlyphBitmap* out) const {
  out->x = tag.x;
  out->y = tag.y;
  out->width = tag.width;
  out->height = tag.height;
  out->antiAliased = antiAliased_;
  out->data = Slot(slot);
  out->freeData = false;
}

bool RasterGlyphCache::Lookup(int32_t code, int32_t xFraction, int32_t yFraction, RasterGlyphBitmap* out) {
  const int32_t start = SetStart(code, xFraction);
  RasterFontCacheTag* set = tags_ + start;
  for (int32_t i = 0; i < kWays; ++i) {
    const RasterFontCacheTag& tag = set[i];
    if (!(tag.word & kValid) || tag.code != code || tag.xFraction != xFraction || tag.yFraction != yFraction) {
      continue;
    }
    const uint32_t age = tag.word & ~kValid;
    for (int32_t j = 0; j < kWays; ++j) {
      if (j != i && (set[j].word & ~kValid) < age) ++set[j].word;
    }
    set[i].word = kValid;  // newest
    FillRecord(set[i], start + i, out);
    ++hits_;
    RASTER_VALIDATE(*this);
    return true;
  }
  ++misses_;
  return false;
}

bool RasterGlyphCache::Store(int32_t code, int32_t xFraction, int32_t yFraction, const RasterGlyphBitmap& glyph,
                             RasterGlyphBitmap* out) {
  if (glyph.width <= 0 || glyph.height <= 0 || glyph.width > glyphWidth_ || glyph.height > glyphHeight_ ||
      glyph.antiAliased != antiAliased_) {
    return false;
  }
  const int32_t start = SetStart(code, xFraction);
  RasterFontCacheTag* set = tags_ + start;
  int32_t slot = -1;
  for (int32_t i = 0; i < kWays; ++i) {
    if ((set[i].word & ~kValid) == kWays - 1) {
      slot = i;
      set[i] = {code, static_cast<int16_t>(xFraction), static_cast<int16_t>(yFraction), kValid,
                glyph.x, glyph.y, glyph.width, glyph.height};
    } else {
      ++set[i].word;
    }
  }
  if (slot < 0) return false;  // ages always hold a 7; kept for safety
  const int64_t bytes = GlyphBytes(glyph.width, glyph.height, antiAliased_);
  std::memcpy(Slot(start + slot), glyph.data, static_cast<size_t>(bytes));
  FillRecord(set[slot], start + slot, out);
  RASTER_VALIDATE(*this);
  return true;
}

bool RasterGlyphCache::Validate() const {
  if (sets_ < 1 || sets_ > kMaxSets || (sets_ & (sets_ - 1)) != 0) return false;
  for (int32_t s = 0; s < sets_; ++s) {
    uint32_t seen = 0;
    for (int32_t i = 0; i < kWays; ++i) {
      const RasterFontCacheTag& tag = tags_[s * kWays + i];
      const uint32_t age = tag.word & ~kValid;
      if (age >= static_cast<uint32_t>(kWays) || (seen & (1u << age))) return false;
      seen |= 1u << age;
      if ((tag.word & kValid) &&
          (tag.width <= 0 || tag.height <= 0 || tag.width > glyphWidth_ || tag.height > glyphHeight_ ||
           SetOf(tag.code, tag.xFraction) != s)) {
        return false;
      }
    }
  }
  return true;
}
