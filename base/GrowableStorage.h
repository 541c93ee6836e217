// Growth of the item storage of arrays and dictionaries: capacity 8 first, then doubled, the items moved
// into the new block.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "base/CheckedAlloc.h"

template <typename T>
void GrowStorage(T** items, int32_t* capacity, int32_t length) {
  int64_t wanted = *capacity == 0 ? 8 : static_cast<int64_t>(*capacity) * 2;
  if (wanted > INT32_MAX) throw AllocException();
  T* fresh = CheckedAllocArrayOf<T>(static_cast<int32_t>(wanted));
  for (int32_t i = 0; i < length; ++i) {
    new (&fresh[i]) T(std::move((*items)[i]));
    (*items)[i].~T();
  }
  CheckedFree(*items);
  *items = fresh;
  *capacity = static_cast<int32_t>(wanted);
}
