// PDF text strings to Unicode: UTF-16BE after the FE FF mark, PDFDocEncoding otherwise.
#pragma once

#include <cstdint>

class ByteString;

// PDFDocEncoding: the Unicode value of each byte; the undefined codes 0x7F, 0x9F and 0xAD give 0.
extern const uint16_t kPdfDocEncoding[256];

// Decodes s into a new array of code points (from CheckedAllocArray, freed by the caller with CheckedFree;
// null when there are none) and its count. UTF-16 units are not combined into surrogate pairs, and a
// trailing odd byte is dropped.
void DecodeTextString(const ByteString* s, int32_t** codes, int32_t* count);
