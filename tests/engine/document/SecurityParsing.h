// Test helpers that read PDF syntax with the engine's own lexer and parser: dictionary text printed by qpdf,
// and indirect objects of a file held in memory, decrypted or not.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/document/ByteString.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfCryptAlgorithm.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfLexer.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/document/PdfParser.h"
#include "engine/document/PdfStream.h"
#include "engine/document/PdfValue.h"

namespace securitytest {

// One object parsed from text (kept alive by the caller's string while streams refer to it).
inline void ParseText(const std::string& text, PdfValue* out) {
  auto* source = new PdfMemoryStream(reinterpret_cast<const uint8_t*>(text.data()), 0,
                                     static_cast<int>(text.size()), nullptr);
  PdfParser parser(nullptr, new PdfLexer(nullptr, source), false);
  parser.ReadValue(out);
}

// Decryption parameters for reading objects; a null key reads them as they stand.
struct ObjectKey {
  const uint8_t* fileKey = nullptr;
  PdfCryptAlgorithm algorithm = PdfCryptAlgorithm::kRc4;
  int32_t keyLength = 0;
};

// The indirect object whose header "num gen obj" starts at offset in file (which must outlive the value's
// streams); false when the header does not match.
inline bool ReadObjectAt(const std::vector<uint8_t>& file, size_t offset, int32_t num, int32_t gen,
                         const ObjectKey& key, PdfValue* out) {
  auto* source = new PdfMemoryStream(file.data(), static_cast<int>(offset), static_cast<int>(file.size() - offset),
                                     nullptr);
  PdfParser parser(nullptr, new PdfLexer(nullptr, source), true);
  PdfValue n, g, keyword;
  parser.ReadValue(&n, true);
  parser.ReadValue(&g, true);
  parser.ReadValue(&keyword, true);
  if (!n.IsInt() || n.GetInt() != num || !g.IsInt() || g.GetInt() != gen || !keyword.IsCommand("obj")) return false;
  parser.ReadValue(out, false, key.fileKey, static_cast<int32_t>(key.algorithm), key.keyLength, num, gen, 0);
  return true;
}

// The value as text, streams shown as their dictionary without Length, Filter and DecodeParms: a writer may
// store a stream's data differently in an encrypted file and its plain copy, so streams are compared by their
// decoded bytes.
inline void PrintComparable(const PdfValue& value, std::string* out) {
  if (value.IsStream() || value.IsDictionary()) {
    PdfDictionary* dict = value.IsStream() ? value.GetStream()->GetDictionary() : value.GetDictionary();
    *out += value.IsStream() ? "stream<<" : "<<";
    for (int32_t i = 0; dict && i < dict->GetLength(); ++i) {
      const std::string key = dict->KeyAt(i);
      if (value.IsStream() && (key == "Length" || key == "Filter" || key == "DecodeParms")) continue;
      *out += " /";
      *out += dict->KeyAt(i);
      *out += ' ';
      PdfValue item;
      PrintComparable(*dict->ValueAtUnresolved(i, &item), out);
    }
    *out += " >>";
    return;
  }
  if (value.IsArray()) {
    *out += '[';
    PdfValue copy;
    value.Copy(&copy);
    for (int32_t i = 0; i < copy.GetArray()->GetLength(); ++i) {
      PdfValue item;
      PrintComparable(*copy.GetArray()->GetUnresolved(i, &item), out);
      *out += ' ';
    }
    *out += ']';
    return;
  }
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  value.Print(f);
  std::fclose(f);
  out->append(text, size);
  std::free(text);
}

// All bytes of a stream value, read through its filters.
inline std::vector<uint8_t> ReadStreamBytes(const PdfValue& value) {
  std::vector<uint8_t> out;
  PdfStream* s = value.GetStream();
  s->Reset();
  uint8_t chunk[4096];
  for (int got; (got = s->ReadBlock(chunk, sizeof chunk)) > 0;) out.insert(out.end(), chunk, chunk + got);
  s->Close();
  return out;
}

}  // namespace securitytest
