// Fuzz target: the DCT (JPEG) decoder. Input: the colour transform (-1, 0 or 1), then the data.
#include "FuzzSupport.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/streams/PdfDctDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ParameterReader p(data, size);
  const int colourTransform = p.Byte() % 3 - 1;
  auto* source = new PdfMemoryStream(p.Rest(), 0, static_cast<int>(p.RestSize()), nullptr);
  fuzz::DrainAndDelete(new PdfDctDecoder(source, colourTransform));
  return 0;
}
