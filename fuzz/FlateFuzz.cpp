// Fuzz target: the Flate decoder with its predictors. Input: predictor, columns, colours, bits, then the data.
#include "FuzzSupport.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/streams/PdfFlateDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ParameterReader p(data, size);
  const int predictor = p.Byte();
  const int columns = static_cast<int16_t>(p.Word());
  const int colours = p.Byte();
  const int bits = p.Byte();
  auto* source = new PdfMemoryStream(p.Rest(), 0, static_cast<int>(p.RestSize()), nullptr);
  fuzz::DrainAndDelete(new PdfFlateDecoder(source, predictor, columns, colours, bits));
  return 0;
}
