// A growable array of untyped pointers. The list never owns what its pointers point to: whoever fills it
// deletes the items before deleting the list.
#pragma once

#include <cstdint>

class PointerList {
 public:
  PointerList();
  ~PointerList();
  PointerList(const PointerList&) = delete;
  PointerList& operator=(const PointerList&) = delete;

  int32_t GetCount() const { return count_; }
  int32_t GetCapacity() const { return capacity_; }
  // 0 <= i < count is the caller's duty.
  void* Get(int32_t i) const { return items_[i]; }

  void Append(void* item);
  // Appends every pointer of other in order (other may be this list); returns the number appended.
  int32_t AppendList(const PointerList* other);
  // Removes and returns the pointer at i (a valid index is the caller's duty); shrinks once when at least
  // half of the slots are free.
  void* RemoveAt(int32_t i);
  // Doubles the capacity.
  void Grow();
  // Takes capacity / 2 slots away, never going below one slot.
  void Shrink();

  void Validate() const;

 private:
  void** items_ = nullptr;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
};
