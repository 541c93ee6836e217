// Fuzz target: the Type 1 font-file parser (PFA and PFB), its name and its encoding.
#include <memory>

#include "FuzzSupport.h"
#include "engine/fonts/FontFileType1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<FontFileType1> font(FontFileType1::FromMemory(data, static_cast<int32_t>(size)));
  if (!font) return 0;
  (void)font->GetName();
  if (const char* const* encoding = font->GetEncoding()) {
    for (int code = 0; code < 256; ++code) (void)encoding[code];
  }
  return 0;
}
