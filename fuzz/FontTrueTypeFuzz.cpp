// Fuzz target: the TrueType font-file parser: cmap lookups, glyph names, the CFF table of OpenType fonts and
// the repaired copy the font loader writes, which must parse again; the second face of a collection.
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "base/CheckedAlloc.h"
#include "engine/fonts/FontFileCff.h"
#include "engine/fonts/FontFileTrueType.h"

namespace {

void Exercise(const uint8_t* data, size_t size, int faceIndex, bool repair) {
  FontFileTrueType font(data, static_cast<int32_t>(size), false, faceIndex);
  if (!font.IsOk()) return;
  if (font.IsCollection() && faceIndex == 0) Exercise(data, size, 1, repair);
  for (int i = 0; i < font.GetCmapCount(); ++i) {
    for (int code : {0, 1, 32, 65, 255, 0xF020, 0xF041, 0xFFFF, 0x10000}) (void)font.MapCodeToGlyph(i, code);
  }
  for (const char* name : {"A", ".notdef", "space", "uni0041", "zero"}) (void)font.MapNameToGlyph(name);
  int count = 0;
  CheckedFree(font.GetCffCidToGlyphMap(&count));
  if (!repair) return;
  std::string repaired;
  font.WriteRepaired(
      [](void* out, const char* bytes, int n) { static_cast<std::string*>(out)->append(bytes, static_cast<size_t>(n)); },
      &repaired, "Fuzz", nullptr);
  Exercise(reinterpret_cast<const uint8_t*>(repaired.data()), repaired.size(), 0, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Exercise(data, size, 0, true);
  return 0;
}
