// Fuzz target: embedded CMaps (code spaces, CID ranges, usecmap of the predefined CMaps) and lookups through
// the result.
#include "FuzzSupport.h"
#include "base/ByteString.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/fonts/PdfCMap.h"
#include "engine/fonts/PdfCMapCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseEngineSettings();
  // One cache for the run, as the engine keeps one per process: a predefined CMap named by usecmap is parsed
  // once, not on every input.
  static PdfCMapCache cache;
  ByteString collection("Adobe-Japan1");
  auto* stream = new PdfMemoryStream(data, 0, static_cast<int>(size), nullptr);
  PdfCMap* cmap = PdfCMap::ParseStream(&cache, &collection, stream);
  stream->Release();
  if (!cmap) return 0;
  // Walks a run of bytes the way shown text is walked.
  static const unsigned char kText[] = {0x00, 0x41, 0x81, 0x40, 0xff, 0xfe, 0x20, 0x00, 0x01, 0x02, 0x03, 0x04};
  for (int32_t at = 0; at < static_cast<int32_t>(sizeof kText);) {
    uint32_t code = 0;
    int32_t used = 0;
    cmap->Lookup(kText + at, static_cast<int32_t>(sizeof kText) - at, &code, &used);
    at += used > 0 ? used : 1;
  }
  cmap->Release();
  return 0;
}
