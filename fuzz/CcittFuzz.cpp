// Fuzz target: the CCITT fax decoder. Input: K, end of line, byte align, columns, rows, end of block, black
// is 1, then the data.
#include "FuzzSupport.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/streams/PdfCcittFaxDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ParameterReader p(data, size);
  const int k = static_cast<int8_t>(p.Byte());
  const bool endOfLine = p.Flag();
  const bool byteAlign = p.Flag();
  const int columns = static_cast<int16_t>(p.Word());
  const int rows = static_cast<int16_t>(p.Word());
  const bool endOfBlock = p.Flag();
  const bool blackIs1 = p.Flag();
  auto* source = new PdfMemoryStream(p.Rest(), 0, static_cast<int>(p.RestSize()), nullptr);
  fuzz::DrainAndDelete(
      new PdfCcittFaxDecoder(source, k, endOfLine, byteAlign, columns, rows, endOfBlock, blackIs1));
  return 0;
}
