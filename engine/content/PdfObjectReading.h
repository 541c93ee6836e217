// Small readers for the PDF objects that colour spaces, functions, patterns and shadings are built from:
// numbers and number arrays looked up with references resolved.
#pragma once

#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfValue.h"

// True, with *out, when the value is an integer or a real.
bool ReadPdfNumber(const PdfValue* value, double* out);
// Elements 0..count-1 of the array, resolved; true when all are numbers (non-numbers leave out untouched).
bool ReadPdfNumbers(const PdfArray* array, int count, double* out);
// The entry must be an array of exactly `count` numbers; out is written only then.
bool LookupPdfNumberArray(const PdfDictionary* dict, const char* key, int count, double* out);
// True, with *out, when the entry is a number.
bool LookupPdfNumber(const PdfDictionary* dict, const char* key, double* out);
