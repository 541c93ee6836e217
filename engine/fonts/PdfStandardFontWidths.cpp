/*
 * Answers glyph-width lookups for one standard font from a chained hash built over its static
 * width entries. The constructor sets up one bucket head per entry and one next link per entry.
 * Lookup hashes the name the same way and walks that bucket's chain, comparing names.
 */
#include "engine/fonts/PdfStandardFontWidths.h"

#include <cstring>

#include "base/CheckedAlloc.h"
#include "base/HashTable.h"

void* PdfStandardFontWidths::operator new(size_t size) { return CheckedAlloc(static_cast<int32_t>(size)); }

void PdfStandardFontWidths::operator delete(void* p) { CheckedFree(p); }

PdfStandardFontWidths::PdfStandardFontWidths(const PdfStandardFontWidthEntry* entries, int32_t count)
    : entries_(entries), count_(count > 0 ? count : 0) {
  if (count_ == 0) return;
  // If allocating next_ throws, the catch frees buckets_, because the destructor does not run when
  // a constructor throws.
  buckets_ = CheckedAllocArrayOf<int32_t>(count_);
  try {
    next_ = CheckedAllocArrayOf<int32_t>(count_);
  } catch (...) {
    CheckedFree(buckets_);
    throw;
  }
  // Every chain starts empty before any entry is linked in.
  for (int32_t i = 0; i < count_; ++i) buckets_[i] = -1;
  for (int32_t i = 0; i < count_; ++i) {
    // Each entry goes to the front of its chain, so when two entries share a name, Lookup meets
    // the later one first.
    uint32_t bucket = HashTable::HashCString(entries_[i].name) % static_cast<uint32_t>(count_);
    next_[i] = buckets_[bucket];
    buckets_[bucket] = i;
  }
}

PdfStandardFontWidths::~PdfStandardFontWidths() {
  CheckedFree(buckets_);
  CheckedFree(next_);
}

bool PdfStandardFontWidths::Lookup(const char* glyphName, unsigned short* width) const {
  // An empty table has no buckets, so it must return before indexing buckets_.
  if (count_ == 0 || glyphName == nullptr) return false;
  uint32_t bucket = HashTable::HashCString(glyphName) % static_cast<uint32_t>(count_);
  for (int32_t i = buckets_[bucket]; i >= 0; i = next_[i]) {
    if (std::strcmp(entries_[i].name, glyphName) == 0) {
      *width = entries_[i].width;
      return true;
    }
  }
  return false;
}
