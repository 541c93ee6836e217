/*
 * Wrappers over malloc, calloc, realloc and free that take 32-bit sizes, refuse negative ones,
 * give null for zero and throw AllocException when the library returns null. The array forms check
 * count against size before multiplying.
 */
#include "base/CheckedAlloc.h"

#include <cstdlib>
#include <cstring>

namespace {

// Example: size 16 admits counts below 0x7fffffff / 16 = 134217727; a size of 0 or less fails
// every count.
bool ArraySizeValid(int32_t count, int32_t size) {
  return size > 0 && count >= 0 && count < 0x7fffffff / size;
}

}  // namespace

void* CheckedAlloc(int32_t size) {
  if (size < 0) throw AllocException();
  if (size == 0) return nullptr;
  void* p = std::malloc(static_cast<size_t>(size));
  if (!p) throw AllocException();
  return p;
}

void* CheckedAllocZeroed(int32_t size) {
  if (size < 0) throw AllocException();
  if (size == 0) return nullptr;
  void* p = std::calloc(static_cast<size_t>(size), 1);
  if (!p) throw AllocException();
  return p;
}

// A failing realloc leaves p allocated, so after the throw the caller still owns it.
void* CheckedRealloc(void* p, int32_t size) {
  if (size < 0) throw AllocException();
  if (size == 0) {
    std::free(p);
    return nullptr;
  }
  void* q = p ? std::realloc(p, static_cast<size_t>(size)) : std::malloc(static_cast<size_t>(size));
  if (!q) throw AllocException();
  return q;
}

void* CheckedAllocArray(int32_t count, int32_t size) {
  if (count == 0) return nullptr;
  if (!ArraySizeValid(count, size)) throw AllocException();
  return CheckedAlloc(count * size);
}

void* CheckedReallocArray(void* p, int32_t count, int32_t size) {
  if (count == 0) {
    CheckedFree(p);
    return nullptr;
  }
  if (!ArraySizeValid(count, size)) throw AllocException();
  return CheckedRealloc(p, count * size);
}

void CheckedFree(void* p) { std::free(p); }

char* DuplicateCString(const char* s) {
  size_t n = std::strlen(s);
  // n + 1 with the terminator must fit the 32-bit size.
  if (n >= 0x7fffffff) throw AllocException();
  char* copy = static_cast<char*>(CheckedAlloc(static_cast<int32_t>(n + 1)));
  std::memcpy(copy, s, n + 1);
  return copy;
}
