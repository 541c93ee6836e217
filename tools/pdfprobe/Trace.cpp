// pdfprobe trace FILE PAGE: displays one page against the recording device of the tests and prints every
// device call it receives, one line each, as the page is drawn.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/document/ByteString.h"
#include "engine/document/PdfDocument.h"
// The recording device is test support; the probe builds it in rather than moving it out of the tests.
#include "tests/support/RecordingDevice.cpp"

int RunTraceCommand(const char* path, const char* pageText) {
  auto doc = std::make_unique<PdfDocument>(new ByteString(path), nullptr, nullptr, nullptr, 0, nullptr);
  if (!doc->IsOk()) {
    std::printf("error: %d\n", doc->GetErrorCode());
    return doc->GetErrorCode();
  }
  const int32_t page = std::atoi(pageText);
  if (page < 1 || page > doc->GetPageCount()) {
    std::fprintf(stderr, "page %s is not in 1..%d\n", pageText, doc->GetPageCount());
    return 1;
  }
  RecordingDevice device;
  device.EchoTo(stdout);
  // As the converter draws: 72 dpi here, over the crop box, for printing.
  doc->DisplayPage(&device, page, 72, 72, 0, false, true, true, nullptr, nullptr);
  return 0;
}
