/*
 * Reference-counted maps from Unicode to an output encoding, each over a range table or through an
 * encoder function, plus a four-slot cache that owns one reference per filled slot. The destructor
 * is private, so a map is deleted only by the Release that drops its last reference. The name is
 * always copied into an owned string, while a resident map points at its range table without
 * owning it.
 */
#include "engine/fonts/PdfUnicodeOutputMap.h"

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"

void* PdfUnicodeOutputMap::operator new(size_t size) { return CheckedAlloc(static_cast<int32_t>(size)); }

void PdfUnicodeOutputMap::operator delete(void* p) { CheckedFree(p); }

PdfUnicodeOutputMap::PdfUnicodeOutputMap(const char* name, bool unicodeOutput, const PdfUnicodeOutputRange* ranges,
                                         int32_t count)
    : name_(new ByteString(name)),
      kind_(PdfUnicodeOutputMapKind::kResident),
      unicodeOutput_(unicodeOutput),
      ranges_(ranges),
      rangeCount_(count) {}

PdfUnicodeOutputMap::PdfUnicodeOutputMap(const char* name, bool unicodeOutput, Encoder encoder)
    : name_(new ByteString(name)),
      kind_(PdfUnicodeOutputMapKind::kFunction),
      unicodeOutput_(unicodeOutput),
      encoder_(encoder) {}

PdfUnicodeOutputMap::~PdfUnicodeOutputMap() {
  delete name_;
  // Only a map read from a file owns its range table; no such map is built here.
  if (kind_ == PdfUnicodeOutputMapKind::kFromFile) CheckedFree(const_cast<PdfUnicodeOutputRange*>(ranges_));
  CheckedFree(extensions_);
}

void PdfUnicodeOutputMap::AddRef() { refs_.Increment(); }

// Decrement reports the last reference; after delete this nothing may touch the object.
void PdfUnicodeOutputMap::Release() {
  if (refs_.Decrement()) delete this;
}

void* PdfUnicodeOutputMapCache::operator new(size_t size) { return CheckedAlloc(static_cast<int32_t>(size)); }

void PdfUnicodeOutputMapCache::operator delete(void* p) { CheckedFree(p); }

// Slots start null from the member initialiser, so only filled ones are released.
PdfUnicodeOutputMapCache::~PdfUnicodeOutputMapCache() {
  for (PdfUnicodeOutputMap* map : slots_) {
    if (map != nullptr) map->Release();
  }
}
