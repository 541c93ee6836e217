// An open-addressing map from NUL-terminated names to integer codes, for the large glyph-name tables of the
// engine settings. It keeps at least half of its slots free, so linear probes always end.
#pragma once

#include <cstdint>

class NameCodeMap {
 public:
  NameCodeMap();
  ~NameCodeMap();
  NameCodeMap(const NameCodeMap&) = delete;
  NameCodeMap& operator=(const NameCodeMap&) = delete;

  // Stores a copy of name with code, or gives an existing equal name the new code. Every call counts as an
  // add, replacements included, and the map grows to 2 * size + 1 slots once count reaches size / 2.
  void Add(const char* name, int32_t code);
  // The code of name, or 0 when absent (a stored 0 looks the same).
  int32_t Lookup(const char* name) const;

  int32_t GetSize() const { return size_; }
  int32_t GetCount() const { return count_; }

  void Validate() const;

 private:
  struct Slot {
    char* name;
    int32_t code;
  };
  // The slot holding name, else the free slot where it would go.
  Slot* Probe(Slot* slots, int32_t size, const char* name) const;
  void Grow();

  Slot* slots_ = nullptr;
  int32_t size_ = 31;
  int32_t count_ = 0;
};
