// Fixtures for the tests of what the document reads from its catalog (outline, link actions, optional
// content): one-page documents with extra catalog entries and objects, values parsed from text, and Unicode
// names turned into UTF-8 for comparisons.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "PdfFileBuilder.h"
#include "SyntaxTestSupport.h"
#include "engine/document/PdfValue.h"

namespace pdftest {

// A one-page document whose catalog (object 1) has the extra entries given, with the objects given (their
// numbers above 3).
inline std::string CatalogDocument(const std::string& catalogEntries,
                                   const std::vector<std::pair<int, std::string>>& objects) {
  PdfFileBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogEntries + " >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R >>");
  for (const auto& [num, body] : objects) b.Object(num, body);
  b.ClassicXref("/Root 1 0 R");
  return b.Data();
}

// One object parsed from text; references in it resolve through xref (may be null).
inline PdfValue ParseValue(const std::string& text, PdfXrefTable* xref = nullptr) {
  auto parser = syntaxtest::ParserOver(text, false, xref);
  PdfValue value;
  parser->ReadValue(&value);
  return value;
}

// Unicode code points as UTF-8; UTF-16 surrogate pairs left by the text-string decoder are joined.
inline std::string Utf8(const int32_t* codes, int32_t count) {
  std::string out;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t c = static_cast<uint32_t>(codes[i]);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && codes[i + 1] >= 0xDC00 && codes[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(codes[++i]) - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace pdftest
