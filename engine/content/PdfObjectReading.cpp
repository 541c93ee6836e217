/*
 * Readers that accept a PDF value only when it is a number: a single value, the first count
 * elements of an array, or a dictionary entry.
 */
#include "engine/content/PdfObjectReading.h"

bool ReadPdfNumber(const PdfValue* value, double* out) {
  if (!value->IsNumber()) return false;
  *out = value->GetNumber();
  return true;
}

bool ReadPdfNumbers(const PdfArray* array, int count, double* out) {
  bool all = true;
  for (int i = 0; i < count; ++i) {
    PdfValue item;
    array->Get(i, &item);
    if (!ReadPdfNumber(&item, &out[i])) all = false;
  }
  return all;
}

bool LookupPdfNumberArray(const PdfDictionary* dict, const char* key, int count, double* out) {
  PdfValue entry;
  dict->Lookup(key, &entry, 0);
  if (!entry.IsArray() || entry.GetArray()->GetLength() != count) return false;
  // Scratch buffer: ReadPdfNumbers writes the numeric elements even when another element fails, so
  // reading here first keeps out unchanged on any failure.
  double values[32];
  if (count > 32 || !ReadPdfNumbers(entry.GetArray(), count, values)) return false;
  for (int i = 0; i < count; ++i) out[i] = values[i];
  return true;
}

bool LookupPdfNumber(const PdfDictionary* dict, const char* key, double* out) {
  PdfValue entry;
  dict->Lookup(key, &entry, 0);
  return ReadPdfNumber(&entry, out);
}
