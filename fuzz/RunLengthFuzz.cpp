// Fuzz target: the RunLength decoder over the whole input.
#include "FuzzSupport.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/streams/PdfRunLengthDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* source = new PdfMemoryStream(data, 0, static_cast<int>(size), nullptr);
  fuzz::DrainAndDelete(new PdfRunLengthDecoder(source));
  return 0;
}
