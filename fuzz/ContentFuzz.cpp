// Fuzz target: a whole document opened and its first pages interpreted on the recording device (fonts,
// colour spaces, images, forms, patterns and annotations as the pages use them).
#include <algorithm>

#include "FuzzSupport.h"
#include "base/ByteString.h"
#include "engine/document/PdfDocument.h"
#include "support/RecordingDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseEngineSettings();
  fuzz::ScratchFile file(data, size, ".pdf");
  PdfDocument document(new ByteString(file.Path().c_str()), nullptr, nullptr, nullptr, 0, nullptr);
  if (!document.IsOk()) return 0;
  const int32_t pages = std::min<int32_t>(document.GetPageCount(), 3);
  for (int32_t n = 1; n <= pages; ++n) {
    RecordingDevice device;
    document.DisplayPage(&device, n, 72, 72, 0, false, true, false, nullptr, nullptr);
  }
  return 0;
}
