// A small most-recently-used cache of to-Unicode maps read from configured files, keyed by the maps' tags.
// Each cached map holds one reference for the cache; the settings object's main lock guards every use.
#pragma once

#include <cstddef>
#include <cstdint>

class ByteString;
class PdfToUnicodeMap;

class PdfToUnicodeMapCache {
 public:
  explicit PdfToUnicodeMapCache(int32_t size);
  ~PdfToUnicodeMapCache();
  PdfToUnicodeMapCache(const PdfToUnicodeMapCache&) = delete;
  PdfToUnicodeMapCache& operator=(const PdfToUnicodeMapCache&) = delete;

  static void* operator new(size_t size);
  static void operator delete(void* p);

  // The map tagged tag with one more reference (moved to the front), or null.
  PdfToUnicodeMap* Get(const ByteString* tag);
  // Puts map in front with a reference for the cache, releasing the least recently used one.
  void Add(PdfToUnicodeMap* map);

  int32_t GetSize() const { return size_; }
  PdfToUnicodeMap* GetSlot(int32_t i) const { return i >= 0 && i < size_ ? slots_[i] : nullptr; }

 private:
  PdfToUnicodeMap** slots_;
  int32_t size_;
};
