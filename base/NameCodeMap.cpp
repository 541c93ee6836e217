/*
 * Maps names to codes with open addressing and linear probing over one slot array, storing a heap
 * copy of each new name. Add grows the array before probing, and Grow reinserts the existing name
 * pointers into the larger array without copying them.
 */
#include "base/NameCodeMap.h"

#include <cstdlib>
#include <cstring>

#include "base/CheckedAlloc.h"
#include "base/HashTable.h"

NameCodeMap::NameCodeMap() {
  slots_ = CheckedAllocArrayOf<Slot>(size_);
  for (int32_t i = 0; i < size_; ++i) slots_[i] = Slot{nullptr, 0};
}

NameCodeMap::~NameCodeMap() {
  for (int32_t i = 0; i < size_; ++i) CheckedFree(slots_[i].name);
  CheckedFree(slots_);
}

// The probe moves forward one slot at a time and wraps to 0. It ends at an equal name or at the
// first free slot, and a free slot always exists while count stays below half the size.
NameCodeMap::Slot* NameCodeMap::Probe(Slot* slots, int32_t size, const char* name) const {
  uint32_t i = HashTable::HashCString(name) % static_cast<uint32_t>(size);
  while (slots[i].name && std::strcmp(slots[i].name, name) != 0) {
    if (++i == static_cast<uint32_t>(size)) i = 0;
  }
  return &slots[i];
}

// Sizes go 31, 63, 127; positions change with the modulus, so every name is probed again.
void NameCodeMap::Grow() {
  int64_t newSize = static_cast<int64_t>(size_) * 2 + 1;
  if (newSize > INT32_MAX) throw AllocException();
  Slot* fresh = CheckedAllocArrayOf<Slot>(static_cast<int32_t>(newSize));
  for (int64_t i = 0; i < newSize; ++i) fresh[i] = Slot{nullptr, 0};
  for (int32_t i = 0; i < size_; ++i) {
    if (slots_[i].name) *Probe(fresh, static_cast<int32_t>(newSize), slots_[i].name) = slots_[i];
  }
  CheckedFree(slots_);
  slots_ = fresh;
  size_ = static_cast<int32_t>(newSize);
}

void NameCodeMap::Add(const char* name, int32_t code) {
  // With 31 slots, the add made when count is 15 (31 / 2) grows the array to 63 first.
  if (count_ >= size_ / 2) Grow();
  Slot* slot = Probe(slots_, size_, name);
  if (!slot->name) slot->name = DuplicateCString(name);
  slot->code = code;
  ++count_;
}

int32_t NameCodeMap::Lookup(const char* name) const {
  const Slot* slot = Probe(slots_, size_, name);
  return slot->name ? slot->code : 0;
}

void NameCodeMap::Validate() const {
#ifdef VELLUMOR_VALIDATE
  int32_t used = 0;
  for (int32_t i = 0; i < size_; ++i) {
    if (slots_[i].name) {
      ++used;
      if (Probe(slots_, size_, slots_[i].name) != &slots_[i]) std::abort();
    }
  }
  if (used > count_ || used > size_ / 2) std::abort();
#endif
}
