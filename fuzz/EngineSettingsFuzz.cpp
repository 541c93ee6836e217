// Fuzz target: the engine settings file (font files, font folders, CMap and Unicode-map folders, glyph-name
// files, includes and flags) read as the engine reads it at set-up.
#include <memory>

#include "FuzzSupport.h"
#include "engine/document/PdfGlobalSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ScratchFile file(data, size, ".conf");
  std::unique_ptr<PdfGlobalSettings> settings(new PdfGlobalSettings(file.Path().c_str()));
  return 0;
}
