// The SHA-256 digest of what a dictionary holds as written, references as they stand: two dictionaries of one
// document with the same digest hold the same entries in the same order, naming the same objects. It gives in-line
// font dictionaries and resource dictionaries identities by what they are, however large.
#pragma once

#include <cstdint>
#include <string>

#include "engine/document/PdfSha256.h"

class PdfDictionary;
class PdfValue;

class PdfWrittenFormDigest {
 public:
  // Adds the written form of value: false when it holds something that has no such form (a stream, which only
  // an indirect object can be) or nests deeper than any file gives; the digest is then of no use.
  bool Add(const PdfValue& value) { return Write(value, 0); }
  bool AddDictionary(const PdfDictionary& dict) { return WriteDictionary(dict, 0); }
  // Adds bytes of the caller's own, marked as such.
  void AddBytes(const void* data, size_t length);
  // The 32-byte digest of everything added; the object is of no further use.
  std::string Finish();

 private:
  bool Write(const PdfValue& value, int32_t depth);
  bool WriteDictionary(const PdfDictionary& dict, int32_t depth);
  void Put(char kind, int32_t n);
  void PutText(char kind, const char* text, int32_t length);

  PdfSha256 sha_;
};
