// pdfprobe trace FILE PAGE [--user PW] [--owner PW]: displays one page against the recording device of the
// tests and prints every device call it receives, one line each, as the page is drawn.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/ByteString.h"
#include "engine/document/PdfDocument.h"
// The recording device of the tests, linked from its own small library.
#include "tests/support/RecordingDevice.h"

// Returns 2 for a bad command line, the open error of a document that does not open, 1 for a page out of range.
int RunTraceCommand(int argc, char** argv) {
  if (argc < 4) return 2;
  std::unique_ptr<ByteString> user, owner;
  for (int i = 4; i < argc; i += 2) {
    if (i + 1 >= argc) return 2;
    if (std::strcmp(argv[i], "--user") == 0) {
      user = std::make_unique<ByteString>(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--owner") == 0) {
      owner = std::make_unique<ByteString>(argv[i + 1]);
    } else {
      return 2;
    }
  }
  auto doc = std::make_unique<PdfDocument>(new ByteString(argv[2]), owner.get(), user.get(), nullptr, 0, nullptr);
  if (!doc->IsOk()) {
    std::printf("error: %d\n", doc->GetErrorCode());
    return doc->GetErrorCode();
  }
  const int32_t page = std::atoi(argv[3]);
  if (page < 1 || page > doc->GetPageCount()) {
    std::fprintf(stderr, "page %s is not in 1..%d\n", argv[3], doc->GetPageCount());
    return 1;
  }
  RecordingDevice device;
  device.EchoTo(stdout);
  // As the converter draws: over the crop box, for printing; 72 dpi keeps coordinates readable.
  doc->DisplayPage(&device, page, 72, 72, 0, false, true, true, nullptr, nullptr);
  return 0;
}
