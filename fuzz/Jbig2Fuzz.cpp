// Fuzz target: the JBIG2 decoder. Input: the length of the global segments (two bytes, big-endian), the global
// segments, then the page's segments.
#include <algorithm>

#include "FuzzSupport.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/document/PdfValue.h"
#include "engine/streams/PdfJbig2Decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ParameterReader p(data, size);
  const size_t globalsLength = std::min<size_t>(p.Word(), p.RestSize());
  PdfValue globals;
  if (globalsLength > 0) {
    globals.InitStream(new PdfMemoryStream(p.Rest(), 0, static_cast<int>(globalsLength), nullptr));
  }
  const uint8_t* page = p.Rest() + globalsLength;
  auto* source = new PdfMemoryStream(page, 0, static_cast<int>(p.RestSize() - globalsLength), nullptr);
  fuzz::DrainAndDelete(new PdfJbig2Decoder(source, &globals));
  return 0;
}
