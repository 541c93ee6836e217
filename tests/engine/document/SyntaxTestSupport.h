// Helpers for the stream, lexer and parser tests: memory streams over text, objects parsed from text, and
// reading a stream to its end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/PdfLexer.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/document/PdfParser.h"
#include "engine/document/PdfStream.h"
#include "engine/document/PdfValue.h"

namespace syntaxtest {

using Bytes = std::vector<uint8_t>;

// Keeps the text that memory streams read alive for the whole test.
class TextPool {
 public:
  const std::string& Keep(std::string text) {
    texts_.push_back(std::make_unique<std::string>(std::move(text)));
    return *texts_.back();
  }

 private:
  std::vector<std::unique_ptr<std::string>> texts_;
};

inline PdfMemoryStream* MemoryStream(const std::string& text) {
  return new PdfMemoryStream(reinterpret_cast<const uint8_t*>(text.data()), 0, static_cast<int>(text.size()),
                             nullptr);
}

// A parser over text (which must outlive it).
inline std::unique_ptr<PdfParser> ParserOver(const std::string& text, bool allowStreams = true,
                                             PdfXrefTable* xref = nullptr) {
  return std::make_unique<PdfParser>(xref, new PdfLexer(xref, MemoryStream(text)), allowStreams);
}

inline Bytes ReadToEnd(PdfStream* s) {
  Bytes out;
  uint8_t chunk[4096];
  for (int n; (n = s->ReadBlock(chunk, sizeof chunk)) > 0;) out.insert(out.end(), chunk, chunk + n);
  return out;
}

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace syntaxtest
