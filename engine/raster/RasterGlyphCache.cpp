/*
 * Keeps glyph bitmaps in a vector of entries linked by index into a recency list from newest_ to
 * oldest_, with index_ mapping the packed key to its entry and freeEntries_ holding slots for
 * reuse. Store copies a bitmap into a fresh block, evicts from the oldest end until the bytes fit
 * the budget, and links the copy as newest; Lookup moves a hit to the newest end. Drop is the one
 * path that unlinks, unindexes, frees and uncounts an entry, so each removal keeps list, index,
 * free slots and bytes_ in step, which Validate rechecks.
 */
#include "engine/raster/RasterGlyphCache.h"

#include <algorithm>
#include <cstring>

#include "base/CheckedAlloc.h"
#include "engine/raster/RasterTypes.h"

namespace {

// Example: a 10 x 12 glyph takes 120 bytes anti-aliased, but as bits (10 + 7) / 8 = 2 bytes per
// row, so 24 bytes.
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
  // Past this check glyphSize is at most kMaxSetBytes / kWays, so the int32_t casts below keep
  // every value whole.
  if (glyphSize * kWays > kMaxSetBytes) return nullptr;
  // Example: a 200 x 200 anti-aliased box gives 40000 bytes and a budget of max(131072, 40064 * 8)
  // = 320512; a 100 x 100 box gives 80512, raised to kTargetBytes.
  const int64_t budget = std::max(kTargetBytes, (glyphSize + kEntryBytes) * kWays);
  return std::unique_ptr<RasterGlyphCache>(new RasterGlyphCache(static_cast<int32_t>(glyphWidth),
                                                                static_cast<int32_t>(glyphHeight),
                                                                static_cast<int32_t>(glyphSize), budget, antiAliased));
}

RasterGlyphCache::RasterGlyphCache(int32_t glyphWidth, int32_t glyphHeight, int32_t glyphSize, int64_t budget,
                                   bool antiAliased)
    : glyphWidth_(glyphWidth), glyphHeight_(glyphHeight), glyphSize_(glyphSize), budget_(budget),
      antiAliased_(antiAliased) {}

RasterGlyphCache::~RasterGlyphCache() {
  // Slots on the free list had their data freed and set to null by Drop.
  for (Entry& e : entries_) CheckedFree(e.glyph.data);
}

uint64_t RasterGlyphCache::Key(int32_t code, int32_t xFraction, int32_t yFraction) {
  // The code fills the high 32 bits and each fraction only its low 16 bits, so fractions that
  // differ only above bit 15 share a key; a negative code keeps its bit pattern.
  return (static_cast<uint64_t>(static_cast<uint32_t>(code)) << 32) |
         (static_cast<uint64_t>(static_cast<uint16_t>(xFraction)) << 16) | static_cast<uint16_t>(yFraction);
}

// newer points toward newest_ and older toward oldest_, with -1 ending the list at either side, so
// an end entry updates the head or tail instead of a neighbour.
void RasterGlyphCache::Unlink(int32_t i) {
  Entry& e = entries_[i];
  if (e.newer >= 0) {
    entries_[e.newer].older = e.older;
  } else {
    newest_ = e.older;
  }
  if (e.older >= 0) {
    entries_[e.older].newer = e.newer;
  } else {
    oldest_ = e.newer;
  }
  e.newer = e.older = -1;
}

// i must not be on the list; it becomes the head, and also the tail when the list was empty.
void RasterGlyphCache::LinkNewest(int32_t i) {
  Entry& e = entries_[i];
  e.newer = -1;
  e.older = newest_;
  if (newest_ >= 0) entries_[newest_].newer = i;
  newest_ = i;
  if (oldest_ < 0) oldest_ = i;
}

// The slot stays in entries_ so that other indices keep their meaning; it is reused by the next
// Store through freeEntries_.
void RasterGlyphCache::Drop(int32_t i) {
  Unlink(i);
  Entry& e = entries_[i];
  index_.erase(e.key);
  CheckedFree(e.glyph.data);
  e.glyph.data = nullptr;
  bytes_ -= e.bytes;
  e.bytes = 0;
  freeEntries_.push_back(i);
}

bool RasterGlyphCache::Lookup(int32_t code, int32_t xFraction, int32_t yFraction, RasterGlyphBitmap* out) {
  const auto found = index_.find(Key(code, xFraction, yFraction));
  if (found == index_.end()) {
    ++misses_;
    return false;
  }
  const int32_t i = found->second;
  // A hit already at the head needs no relinking.
  if (i != newest_) {
    Unlink(i);
    LinkNewest(i);
  }
  *out = entries_[i].glyph.Borrowed();
  ++hits_;
  RASTER_VALIDATE(*this);
  return true;
}

bool RasterGlyphCache::Store(int32_t code, int32_t xFraction, int32_t yFraction, const RasterGlyphBitmap& glyph,
                             RasterGlyphBitmap* out) {
  // Rejected before anything changes, so a failed Store leaves the cache as it was.
  if (glyph.width <= 0 || glyph.height <= 0 || glyph.width > glyphWidth_ || glyph.height > glyphHeight_ ||
      glyph.antiAliased != antiAliased_) {
    return false;
  }
  const uint64_t key = Key(code, xFraction, yFraction);
  const int64_t size = GlyphBytes(glyph.width, glyph.height, antiAliased_);
  // A glyph stored again (a stand-in font that renders past the cache) replaces its old copy.
  if (const auto old = index_.find(key); old != index_.end()) Drop(old->second);
  // Room first: the glyph fits the box, and the budget holds kWays glyphs of the box.
  while (bytes_ + size + kEntryBytes > budget_ && oldest_ >= 0) Drop(oldest_);
  // size is at most glyphSize_ because the glyph fits the box, so the int32_t cast keeps it whole.
  uint8_t* data = static_cast<uint8_t*>(CheckedAlloc(static_cast<int32_t>(size)));
  std::memcpy(data, glyph.data, static_cast<size_t>(size));
  int32_t i;
  // If taking a slot or indexing the key throws, the copied block is freed before the exception
  // passes on.
  try {
    if (freeEntries_.empty()) {
      entries_.emplace_back();
      i = static_cast<int32_t>(entries_.size()) - 1;
    } else {
      i = freeEntries_.back();
      freeEntries_.pop_back();
    }
    index_.emplace(key, i);
  } catch (...) {
    CheckedFree(data);
    throw;
  }
  Entry& e = entries_[i];
  e.key = key;
  // Borrowed leaves owned null: the cache frees data itself in Drop and the destructor, and the
  // caller's glyph keeps its own data.
  e.glyph = glyph.Borrowed();
  e.glyph.data = data;
  // Example: a 10 x 12 bit glyph counts 24 + 64 = 88 bytes.
  e.bytes = size + kEntryBytes;
  bytes_ += e.bytes;
  LinkNewest(i);
  *out = e.glyph.Borrowed();
  RASTER_VALIDATE(*this);
  return true;
}

bool RasterGlyphCache::Validate() const {
  if (bytes_ > budget_) return false;
  int64_t bytes = 0;
  size_t count = 0;
  int32_t newer = -1;
  // Walks from newest_ along older links; the count check ends a cycle once more entries are seen
  // than index_ holds.
  for (int32_t i = newest_; i >= 0; i = entries_[i].older) {
    const Entry& e = entries_[i];
    if (e.newer != newer || ++count > index_.size()) return false;
    const auto found = index_.find(e.key);
    if (found == index_.end() || found->second != i || !e.glyph.data) return false;
    if (e.glyph.width <= 0 || e.glyph.height <= 0 || e.glyph.width > glyphWidth_ || e.glyph.height > glyphHeight_ ||
        e.bytes != GlyphBytes(e.glyph.width, e.glyph.height, antiAliased_) + kEntryBytes) {
      return false;
    }
    bytes += e.bytes;
    newer = i;
  }
  // The walk must end at oldest_ and reach every indexed glyph, and each slot must be either
  // indexed or free.
  return newer == oldest_ && count == index_.size() && bytes == bytes_ &&
         index_.size() + freeEntries_.size() == entries_.size();
}
