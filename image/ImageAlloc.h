// Allocation for the image container: the engine's checked allocators behind an interface that answers null
// instead of throwing, because the image class reports failure through false or null results.
#pragma once

#include <cstdint>
#include <memory>

// An uninitialised block of size bytes (size > 0), or null when the size is refused or memory is short.
void* ImageAlloc(int64_t size);
// As ImageAlloc, with every byte zero; pages of a large block cost nothing until they are written.
void* ImageAllocZeroed(int64_t size);
// Resizes p (null allocates); null on failure, and p is then left as it was.
void* ImageRealloc(void* p, int64_t size);
// Frees a block from the functions above (the C heap's free also does); null is ignored.
void ImageFree(void* p);

// A work buffer from ImageAlloc that frees itself.
struct ImageFreeDeleter {
  void operator()(void* p) const { ImageFree(p); }
};
using ImageBlock = std::unique_ptr<uint8_t[], ImageFreeDeleter>;
