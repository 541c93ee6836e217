// Fuzz target: ToUnicode CMaps (bfchar and bfrange with their destinations) and lookups through the map.
#include <string>

#include "FuzzSupport.h"
#include "base/ByteString.h"
#include "engine/fonts/PdfToUnicodeMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ByteString cmapText(text.c_str());
  // Simple fonts read one-byte codes, composite fonts two-byte ones.
  for (int32_t bits : {8, 16}) {
    PdfToUnicodeMap* map = PdfToUnicodeMap::ParseCMap(&cmapText, bits);
    if (!map) continue;
    uint32_t values[8] = {};
    for (uint32_t code : {0u, 1u, 0x20u, 0x41u, 0xffu, 0x100u, 0x1234u, 0xffffu}) map->Lookup(code, values, 8);
    PdfToUnicodeMap* copy = map->Copy();
    copy->SetMapping(0, values, 2);
    copy->Release();
    map->Release();
  }
  return 0;
}
