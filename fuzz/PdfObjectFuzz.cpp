// Fuzz target: the lexer and the object parser, reading objects (streams included, read to their end through
// their filters) until the input ends.
#include "FuzzSupport.h"
#include "engine/document/PdfLexer.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/document/PdfParser.h"
#include "engine/document/PdfValue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* source = new PdfMemoryStream(data, 0, static_cast<int>(size), nullptr);
  PdfParser parser(nullptr, new PdfLexer(nullptr, source), true);
  // Every object takes at least one byte; the bound only guards against a parser that stops advancing.
  for (size_t i = 0; i <= size + 2; ++i) {
    PdfValue value;
    parser.ReadValue(&value);
    if (value.IsEof()) break;
    if (value.IsStream()) fuzz::ReadStream(value.GetStream(), 1 << 22);
  }
  return 0;
}
