/*
 * Keeps up to kSize predefined CMaps in most-recently-used order, one reference per slot. Get
 * moves a hit to slot 0, or parses a miss through ParseFile with this cache, so usecmap names in
 * the new CMap resolve through the same cache.
 */
#include "engine/fonts/PdfCMapCache.h"

#include "base/CheckedAlloc.h"
#include "engine/fonts/PdfCMap.h"

void* PdfCMapCache::operator new(size_t size) { return CheckedAlloc(static_cast<int32_t>(size)); }

void PdfCMapCache::operator delete(void* p) { CheckedFree(p); }

PdfCMapCache::~PdfCMapCache() {
  for (PdfCMap*& slot : slots_) {
    if (slot != nullptr) slot->Release();
    slot = nullptr;
  }
}

PdfCMap* PdfCMapCache::Get(const ByteString* collection, const ByteString* name) {
  for (int32_t i = 0; i < kSize; ++i) {
    PdfCMap* cmap = slots_[i];
    if (cmap == nullptr || !cmap->Matches(collection, name)) continue;
    // Shifts the slots before i down by one so the hit lands at slot 0.
    for (int32_t j = i; j > 0; --j) slots_[j] = slots_[j - 1];
    slots_[0] = cmap;
    cmap->AddRef();
    return cmap;
  }
  PdfCMap* cmap = PdfCMap::ParseFile(this, collection, name);
  if (cmap == nullptr) return nullptr;
  // The last slot's reference is released before the shift overwrites it.
  if (slots_[kSize - 1] != nullptr) slots_[kSize - 1]->Release();
  for (int32_t j = kSize - 1; j > 0; --j) slots_[j] = slots_[j - 1];
  slots_[0] = cmap;
  // The parse's reference stays with the cache; this one is the caller's.
  cmap->AddRef();
  return cmap;
}
