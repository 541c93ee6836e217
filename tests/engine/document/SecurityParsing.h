// Test helpers that read PDF syntax with the engine's own lexer and parser: dictionary text printed by qpdf,
// and indirect objects of a file held in memory, decrypted or not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SyntaxTestSupport.h"
#include "engine/document/PdfCryptAlgorithm.h"

namespace securitytest {

// One object parsed from text.
inline void ParseText(const std::string& text, PdfValue* out) { syntaxtest::ParserOver(text, false)->ReadValue(out); }

// Decryption parameters for reading objects; a null key reads them as they stand.
struct ObjectKey {
  const uint8_t* fileKey = nullptr;
  PdfCryptAlgorithm algorithm = PdfCryptAlgorithm::kRc4;
  int32_t keyLength = 0;
};

// The object (num, 0) whose header starts at offset in file (which must outlive the value's streams), read
// with the key; false when the header does not match.
inline bool ReadObjectAt(const std::vector<uint8_t>& file, int32_t offset, int32_t num, const ObjectKey& key,
                         PdfValue* out) {
  auto* source = new PdfMemoryStream(file.data(), offset, static_cast<int>(file.size()) - offset, nullptr);
  PdfParser parser(nullptr, new PdfLexer(nullptr, source), true);
  PdfValue n, g, keyword;
  parser.ReadValue(&n, true);
  parser.ReadValue(&g, true);
  parser.ReadValue(&keyword, true);
  if (!n.IsInt() || n.GetInt() != num || !g.IsInt() || g.GetInt() != 0 || !keyword.IsCommand("obj")) return false;
  parser.ReadValue(out, false, key.fileKey, static_cast<int32_t>(key.algorithm), key.keyLength, num, 0, 0);
  return true;
}

// Where each object's header stands in a file, found by scanning its lines.
inline std::map<int, int32_t> ObjectOffsets(const std::vector<uint8_t>& file) {
  return syntaxtest::ScanningXref(file, false).Offsets();
}

// The value as text; a stream shows its dictionary without Length, Filter and DecodeParms, because a writer
// may store a stream's data differently in an encrypted file and in its plain copy: streams are compared by
// their decoded bytes.
inline std::string Comparable(const PdfValue& value) {
  if (!value.IsStream()) return syntaxtest::Render(value);
  std::string out = "stream{";
  PdfDictionary* dict = value.GetStream()->GetDictionary();
  for (int32_t i = 0; dict && i < dict->GetLength(); ++i) {
    const std::string key = dict->KeyAt(i);
    if (key == "Length" || key == "Filter" || key == "DecodeParms") continue;
    PdfValue item;
    out += " /" + key + " " + syntaxtest::Render(*dict->ValueAtUnresolved(i, &item));
  }
  return out + "}";
}

}  // namespace securitytest
