// Builds PDF objects for tests from their text through the engine's own lexer and parser. Streams read from
// the text's buffer, so the fixture must outlive the values it made (declare it first).
#pragma once

#include <deque>
#include <string>

#include "engine/document/PdfValue.h"

class ObjectFixture {
 public:
  // Parses the first object of text into out and returns out.
  PdfValue* Parse(const std::string& text, PdfValue* out);

  // "<< entries /Length N >>\nstream\n" data "\nendstream": a stream object whose Length matches data.
  static std::string Stream(const std::string& entries, const std::string& data);
  // Lower-case hexadecimal text of the bytes, for ASCIIHexDecode streams.
  static std::string Hex(const std::string& bytes);

 private:
  std::deque<std::string> texts_;
};
