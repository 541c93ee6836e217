#include "engine/content/PdfObjectReading.h"

bool ReadPdfNumber(const PdfValue* value, double* out) {
  if (!value->IsNum()) return false;
  *out = value->GetNum();
  return true;
}

bool ReadPdfNumbers(const PdfArray* array, int count, double* out) {
  bool all = true;
  for (int i = 0; i < count; ++i) {
    ScopedPdfValue item;
    array->Get(i, item.get());
    if (!ReadPdfNumber(item.get(), &out[i])) all = false;
  }
  return all;
}

bool LookupPdfNumberArray(const PdfDictionary* dict, const char* key, int count, double* out) {
  ScopedPdfValue entry;
  dict->Lookup(key, entry.get(), 0);
  if (!entry->IsArray() || entry->GetArray()->GetLength() != count) return false;
  double values[32];
  if (count > 32 || !ReadPdfNumbers(entry->GetArray(), count, values)) return false;
  for (int i = 0; i < count; ++i) out[i] = values[i];
  return true;
}

bool LookupPdfNumber(const PdfDictionary* dict, const char* key, double* out) {
  ScopedPdfValue entry;
  dict->Lookup(key, entry.get(), 0);
  return ReadPdfNumber(entry.get(), out);
}
