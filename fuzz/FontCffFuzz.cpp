// Fuzz target: the CFF font-file parser and what the font loaders ask of it.
#include <memory>

#include "FuzzSupport.h"
#include "base/CheckedAlloc.h"
#include "engine/fonts/FontFileCff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A null font means the parser refused the data, and the run ends there.
  std::unique_ptr<FontFileCff> font(FontFileCff::FromMemory(data, static_cast<int32_t>(size)));
  if (!font) return 0;
  (void)font->GetName();
  if (const char* const* encoding = font->GetEncoding()) {
    // All 256 slots of the encoding are read, the size such an array must have.
    for (int code = 0; code < 256; ++code) (void)encoding[code];
  }
  int count = 0;
  CheckedFree(font->GetCidToGlyphMap(&count));
  // At most 4096 glyphs are visited so that a font claiming a huge count stays quick; each charset
  // string is the caller's and is freed at once.
  for (int32_t glyph = 0; glyph < font->GetGlyphCount() && glyph < 4096; ++glyph) {
    CheckedFree(font->MakeSidString(font->GetCharsetValue(glyph)));
    (void)font->GetFdIndex(glyph);
  }
  for (int32_t i = 0; i < font->GetPrivateDictCount(); ++i) (void)font->GetPrivateDict(i);
  return 0;
}
