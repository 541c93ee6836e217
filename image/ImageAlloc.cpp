#include "image/ImageAlloc.h"

#include <cstring>

#include "engine/document/CheckedAlloc.h"

namespace {

// The checked allocators count in signed 32-bit sizes.
bool SizeAllowed(int64_t size) { return size > 0 && size <= INT32_MAX; }

}  // namespace

void* ImageAlloc(int64_t size) {
  if (!SizeAllowed(size)) return nullptr;
  try {
    return CheckedAlloc(static_cast<int32_t>(size));
  } catch (const AllocException&) {
    return nullptr;
  }
}

void* ImageAllocZeroed(int64_t size) {
  void* p = ImageAlloc(size);
  if (p) std::memset(p, 0, static_cast<size_t>(size));
  return p;
}

void* ImageRealloc(void* p, int64_t size) {
  if (!SizeAllowed(size)) return nullptr;
  try {
    return CheckedRealloc(p, static_cast<int32_t>(size));
  } catch (const AllocException&) {
    return nullptr;
  }
}

void ImageFree(void* p) { CheckedFree(p); }
