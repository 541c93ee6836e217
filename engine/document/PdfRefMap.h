// PdfRefMap: object references (number and generation, with an optional small tag such as a nesting depth)
// mapped to non-negative ints. Optional content and the outline use it to find groups, remember results and
// notice objects met before without scanning lists.
#pragma once

#include <cstdint>

#include "base/HashTable.h"
#include "engine/document/PdfValue.h"

class PdfRefMap {
 public:
  PdfRefMap() : table_(true) {}

  // The value stored for (ref, tag) into *value; false when there is none.
  bool Find(PdfRef ref, int32_t tag, int32_t* value) const;
  // Stores value (0 <= value < INT32_MAX) for (ref, tag) unless one is stored already: the first one stays.
  // Returns false when one was there.
  bool Add(PdfRef ref, int32_t tag, int32_t value);
  int32_t GetCount() const { return table_.GetCount(); }

 private:
  // The key text: decimal "num gen tag", short enough for a buffer on the stack.
  static constexpr int kKeySize = 40;
  static void MakeKey(PdfRef ref, int32_t tag, char* key);

  // Values are stored plus one, since the table answers 0 for a missing key.
  HashTable table_;
};
