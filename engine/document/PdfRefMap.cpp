/*
 * Stores the map in a string-keyed hash table: each (ref, tag) becomes decimal text, and values
 * are shifted up by one so that 0 can mean absent.
 */
#include "engine/document/PdfRefMap.h"

#include <cstdio>

#include "base/ByteString.h"

void PdfRefMap::MakeKey(PdfRef ref, int32_t tag, char* key) {
  std::snprintf(key, kKeySize, "%d %d %d", ref.num, ref.gen, tag);
}

bool PdfRefMap::Find(PdfRef ref, int32_t tag, int32_t* value) const {
  char key[kKeySize];
  MakeKey(ref, tag, key);
  const int32_t stored = table_.LookupIntCString(key);
  if (stored == 0) return false;
  *value = stored - 1;
  return true;
}

bool PdfRefMap::Add(PdfRef ref, int32_t tag, int32_t value) {
  char key[kKeySize];
  MakeKey(ref, tag, key);
  if (table_.LookupIntCString(key) != 0) return false;
  // Stored as value + 1: 0 becomes 1, which Find turns back into 0.
  table_.AddInt(new ByteString(key), value + 1);
  return true;
}
