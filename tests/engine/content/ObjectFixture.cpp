/*
 * Parses test text into PDF values with the engine's own lexer and parser, and builds stream and
 * hex-string text for tests.
 */
#include "ObjectFixture.h"

#include "engine/document/PdfLexer.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/document/PdfParser.h"

PdfValue* ObjectFixture::Parse(const std::string& text, PdfValue* out) {
  // A deque never moves its elements on push_back, so the buffers that earlier memory streams
  // point into stay valid.
  texts_.push_back(text);
  const std::string& kept = texts_.back();
  PdfStream* stream =
      new PdfMemoryStream(reinterpret_cast<const uint8_t*>(kept.data()), 0, static_cast<int>(kept.size()), nullptr);
  PdfParser parser(nullptr, new PdfLexer(nullptr, stream), true);
  return parser.ReadValue(out);
}

std::string ObjectFixture::Stream(const std::string& entries, const std::string& data) {
  // Length counts only the data bytes; the newline before endstream is not part of it.
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string ObjectFixture::Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += kDigits[c >> 4];
    s += kDigits[c & 15];
  }
  return s + ">";
}
