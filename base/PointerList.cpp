#include "base/PointerList.h"

#include <cstdlib>
#include <cstring>

#include "base/CheckedAlloc.h"

PointerList::PointerList() {
  items_ = CheckedAllocArrayOf<void*>(8);
  capacity_ = 8;
}

PointerList::~PointerList() { CheckedFree(items_); }

void PointerList::Grow() {
  // A doubled capacity past 31 bits is refused like any other impossible size.
  int64_t doubled = static_cast<int64_t>(capacity_) * 2;
  if (doubled > INT32_MAX) throw AllocException();
  items_ = CheckedReallocArrayOf<void*>(items_, static_cast<int32_t>(doubled));
  capacity_ = static_cast<int32_t>(doubled);
}

void PointerList::Shrink() {
  int32_t smaller = capacity_ - capacity_ / 2;
  // Never below one slot, and never below the pointers stored.
  if (smaller == capacity_ || smaller < count_) return;
  items_ = CheckedReallocArrayOf<void*>(items_, smaller);
  capacity_ = smaller;
}

void PointerList::Append(void* item) {
  if (count_ >= capacity_) Grow();
  items_[count_++] = item;
}

int32_t PointerList::AppendList(const PointerList* other) {
  int32_t n = other->count_;
  if (static_cast<int64_t>(count_) + n > INT32_MAX) throw AllocException();
  while (capacity_ < count_ + n) Grow();
  // memmove: other may be this list, whose slots may just have moved.
  if (n > 0) std::memmove(items_ + count_, other->items_, static_cast<size_t>(n) * sizeof(void*));
  count_ += n;
  return n;
}

void* PointerList::RemoveAt(int32_t i) {
  void* item = items_[i];
  std::memmove(items_ + i, items_ + i + 1, static_cast<size_t>(count_ - i - 1) * sizeof(void*));
  --count_;
  if (capacity_ - count_ >= capacity_ / 2) Shrink();
  return item;
}

void PointerList::Validate() const {
#ifdef VELLUMOR_VALIDATE
  if (capacity_ < 1 || count_ < 0 || count_ > capacity_ || !items_) std::abort();
#endif
}
