// The four most recently used predefined CMaps, each holding one reference for the cache. The caller holds the
// settings object's CMap lock across Get.
#pragma once

#include <cstddef>
#include <cstdint>

class ByteString;
class PdfCMap;

class PdfCMapCache {
 public:
  static constexpr int32_t kSize = 4;

  PdfCMapCache() = default;
  ~PdfCMapCache();
  PdfCMapCache(const PdfCMapCache&) = delete;
  PdfCMapCache& operator=(const PdfCMapCache&) = delete;

  static void* operator new(size_t size);
  static void operator delete(void* p);

  // The CMap of (collection, name) with one reference for the caller: a cached one moved to the front, else a
  // new parse that takes slot 0 and pushes out the least recently used one; null when it cannot be had.
  PdfCMap* Get(const ByteString* collection, const ByteString* name);

  PdfCMap* GetSlot(int32_t i) const { return i >= 0 && i < kSize ? slots_[i] : nullptr; }

 private:
  PdfCMap* slots_[kSize] = {};
};
