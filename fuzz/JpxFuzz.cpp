// Fuzz target: the JPEG 2000 decoder over the whole input (a JP2 file or a bare codestream).
#include "FuzzSupport.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/streams/PdfJpxDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* source = new PdfMemoryStream(data, 0, static_cast<int>(size), nullptr);
  fuzz::DrainAndDelete(new PdfJpxDecoder(source));
  return 0;
}
