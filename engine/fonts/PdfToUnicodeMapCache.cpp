/*
 * A most-recently-used list of shared to-Unicode maps: slot 0 holds the latest used, Get finds a
 * map by tag and moves it to the front, and Add pushes one in front and drops the last. The cache
 * keeps one reference per filled slot and releases them when destroyed.
 */
#include "engine/fonts/PdfToUnicodeMapCache.h"

#include "base/CheckedAlloc.h"
#include "engine/fonts/PdfToUnicodeMap.h"

void* PdfToUnicodeMapCache::operator new(size_t size) { return CheckedAlloc(static_cast<int32_t>(size)); }

void PdfToUnicodeMapCache::operator delete(void* p) { CheckedFree(p); }

// A size of 0 or less becomes 1, so slots_[size_ - 1] in Add always exists.
PdfToUnicodeMapCache::PdfToUnicodeMapCache(int32_t size) : size_(size > 0 ? size : 1) {
  slots_ = CheckedAllocArrayOf<PdfToUnicodeMap*>(size_);
  for (int32_t i = 0; i < size_; ++i) slots_[i] = nullptr;
}

PdfToUnicodeMapCache::~PdfToUnicodeMapCache() {
  for (int32_t i = 0; i < size_; ++i) {
    if (slots_[i] != nullptr) slots_[i]->Release();
  }
  CheckedFree(slots_);
}

PdfToUnicodeMap* PdfToUnicodeMapCache::Get(const ByteString* tag) {
  for (int32_t i = 0; i < size_; ++i) {
    PdfToUnicodeMap* map = slots_[i];
    if (map == nullptr || !map->Matches(tag)) continue;
    // Shifts slots 0..i-1 down one to open slot 0; e.g. a hit at slot 2 of [A, B, C] gives [C, A,
    // B].
    for (int32_t j = i; j > 0; --j) slots_[j] = slots_[j - 1];
    slots_[0] = map;
    map->AddRef();
    return map;
  }
  return nullptr;
}

void PdfToUnicodeMapCache::Add(PdfToUnicodeMap* map) {
  if (slots_[size_ - 1] != nullptr) slots_[size_ - 1]->Release();
  for (int32_t j = size_ - 1; j > 0; --j) slots_[j] = slots_[j - 1];
  slots_[0] = map;
  map->AddRef();
}
