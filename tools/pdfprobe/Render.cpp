// pdfprobe render FILE PAGE DPI OUT.bmp [--user PW] [--owner PW]: renders one page through the page renderer,
// as the converter does, and writes the BMP file it hands out. Exit status 0 when written, 5 when the page
// could not be rendered, the document's open error otherwise (1 also when the output cannot be written).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/ByteString.h"
#include "convert/PageRenderer.h"
#include "engine/document/PdfDocument.h"

namespace {

// The open error of a document that the renderer could not open.
int OpenErrorCode(const char* path, const char* owner, const char* user) {
  std::unique_ptr<ByteString> ownerPassword(owner ? new ByteString(owner) : nullptr);
  std::unique_ptr<ByteString> userPassword(user ? new ByteString(user) : nullptr);
  PdfDocument doc(new ByteString(path), ownerPassword.get(), userPassword.get(), nullptr, 0, nullptr);
  return doc.IsOk() ? kPdfOpenFileError : doc.GetErrorCode();
}

}  // namespace

int RunRenderCommand(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: pdfprobe render FILE PAGE DPI OUT.bmp [--user PW] [--owner PW]\n");
    return 2;
  }
  const char* path = argv[2];
  const int page = std::atoi(argv[3]);
  const int dpi = std::atoi(argv[4]);
  const char* out = argv[5];
  const char* user = nullptr;
  const char* owner = nullptr;
  for (int i = 6; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--user") == 0) {
      user = argv[i + 1];
    } else if (std::strcmp(argv[i], "--owner") == 0) {
      owner = argv[i + 1];
    }
  }
  PageRenderer renderer;
  if (renderer.Open(path, owner, user) != 1) {
    const int code = OpenErrorCode(path, owner, user);
    std::printf("error: %d\n", code);
    return code;
  }
  if (dpi <= 0 || renderer.SetOption(kRendererResolution, dpi, dpi) != 1 || renderer.RenderPage(page) != 1) {
    std::printf("page %d not rendered\n", page);
    return 5;
  }
  int32_t size = 0;
  const uint8_t* image = renderer.GetImage(&size);
  if (!image) {
    std::printf("page %d not rendered\n", page);
    return 5;
  }
  FILE* f = std::fopen(out, "wb");
  if (!f || std::fwrite(image, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
    if (f) std::fclose(f);
    std::fprintf(stderr, "cannot write %s\n", out);
    return 1;
  }
  if (std::fclose(f) != 0) return 1;
  std::printf("%d x %d\n", renderer.GetRenderedWidth(), renderer.GetRenderedHeight());
  return 0;
}
