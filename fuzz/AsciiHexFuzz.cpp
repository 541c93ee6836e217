// Fuzz target: the ASCIIHex decoder over the whole input.
#include "FuzzSupport.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/streams/PdfAsciiHexDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* source = new PdfMemoryStream(data, 0, static_cast<int>(size), nullptr);
  fuzz::DrainAndDelete(new PdfAsciiHexDecoder(source));
  return 0;
}
