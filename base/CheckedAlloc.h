// Size-validating allocation for the engine: every size is checked before it reaches the heap, and both an
// invalid size and exhausted memory throw AllocException, which only the conversion boundary catches.
#pragma once

#include <cstdint>
#include <memory>

// Thrown by value by the allocation helpers; carries no data.
class AllocException {};

// size < 0 throws; size 0 gives null; otherwise an uninitialised block (failure throws).
void* CheckedAlloc(int32_t size);
// The same, but the block reads 0: fresh memory from the system is taken as it comes, never written.
void* CheckedAllocZeroed(int32_t size);
// size < 0 throws; size 0 frees p and gives null; a null p allocates.
void* CheckedRealloc(void* p, int32_t size);
// count 0 gives null whatever the size; throws unless size > 0 and 0 <= count < 0x7fffffff / size.
void* CheckedAllocArray(int32_t count, int32_t size);
// count 0 frees p and gives null; otherwise the same test as CheckedAllocArray.
void* CheckedReallocArray(void* p, int32_t count, int32_t size);
// Frees a block from the functions above; null is ignored.
void CheckedFree(void* p);
// Copy of a NUL-terminated string through CheckedAlloc; free it with CheckedFree.
char* DuplicateCString(const char* s);

// Typed conveniences over the array forms.
template <typename T>
inline T* CheckedAllocArrayOf(int32_t count) {
  return static_cast<T*>(CheckedAllocArray(count, static_cast<int32_t>(sizeof(T))));
}
template <typename T>
inline T* CheckedReallocArrayOf(T* p, int32_t count) {
  return static_cast<T*>(CheckedReallocArray(p, count, static_cast<int32_t>(sizeof(T))));
}

// Owns a block from the functions above, so that every exit frees it; T[] gives indexing.
struct CheckedFreeDeleter {
  void operator()(void* p) const { CheckedFree(p); }
};
template <typename T>
using CheckedUniquePtr = std::unique_ptr<T, CheckedFreeDeleter>;
