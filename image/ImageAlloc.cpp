#include "image/ImageAlloc.h"

#include <cstdlib>

#include "base/CheckedAlloc.h"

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
  // calloc hands large blocks over as fresh zero pages: a picture whose rows are never written costs no memory,
  // so a small damaged file that describes a huge picture cannot exhaust it. Sizes follow the checked rules.
  if (!SizeAllowed(size)) return nullptr;
  return std::calloc(1, static_cast<size_t>(size));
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
