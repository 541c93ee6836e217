// A base that gives a class operator new and delete through CheckedAlloc, so that objects built in numbers
// from a document's data raise AllocException, like every other engine allocation, when memory runs out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/CheckedAlloc.h"

struct CheckedAllocated {
  static void* operator new(size_t size) { return CheckedAlloc(static_cast<int32_t>(size)); }
  static void operator delete(void* p) { CheckedFree(p); }
};
