// pdfprobe: a test-only window into the engine, used to check it from outside before the converter exists.
// Sub-commands print plain text that tests compare.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "engine/document/PdfCatalog.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfOptionalContent.h"
#include "engine/document/PdfOutline.h"
#include "engine/document/PdfPage.h"
#include "engine/document/PdfStream.h"
#include "engine/document/PdfXrefTable.h"

// The version comes from the engine library; the other three are the sub-commands of Fonts.cpp,
// Trace.cpp and Render.cpp.
extern "C" const char* VellumorVersion();
int RunFontsCommand();
int RunTraceCommand(int argc, char** argv);
int RunRenderCommand(int argc, char** argv);

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: pdfprobe COMMAND [ARGS]\n"
               "  version                              print the engine version\n"
               "  fonts                                list the standard font files and the installed TrueType faces\n"
               "  info FILE [--user PW] [--owner PW]   page count, table kind, encryption, bookmarks, layers, boxes\n"
               "  object FILE NUM [GEN]                one object as the engine prints values\n"
               "  stream FILE NUM                      the decoded bytes of a stream object\n"
               "  trace FILE PAGE [--user PW] [--owner PW]\n"
               "                                       the output-device calls of displaying a page\n"
               "  render FILE PAGE DPI OUT.bmp [--user PW] [--owner PW]\n"
               "                                       one page rendered into a BMP file\n");
  // 2 is the usage exit status; main also maps trace's 2 onto it.
  return 2;
}

// Opens a document; on failure prints the open error and gives null with *code set to it.
std::unique_ptr<PdfDocument> Open(const char* path, const char* owner, const char* user, int32_t flags, int* code) {
  // Absent passwords stay null; the unique_ptrs free both copies when Open returns.
  std::unique_ptr<ByteString> ownerPassword(owner ? new ByteString(owner) : nullptr);
  std::unique_ptr<ByteString> userPassword(user ? new ByteString(user) : nullptr);
  auto doc = std::make_unique<PdfDocument>(new ByteString(path), ownerPassword.get(), userPassword.get(), nullptr,
                                           flags, nullptr);
  if (!doc->IsOk()) {
    *code = doc->GetErrorCode();
    // The code goes to standard output so that tests compare it with the rest.
    std::printf("error: %d\n", *code);
    return nullptr;
  }
  return doc;
}

void PrintRect(const char* label, const PdfRect* r) {
  // %g prints whole coordinates without decimals, such as 612 for 612.0.
  std::printf(" %s %g %g %g %g", label, r->x1, r->y1, r->x2, r->y2);
}

// "no", or the encryption dictionary's V and R with what the security handler chose: cipher, key bits and
// whether the owner password was the one accepted.
void PrintEncryption(PdfXrefTable* xref) {
  if (!xref->IsEncrypted()) {
    std::printf("encrypted: no\n");
    return;
  }
  PdfValue encrypt, v, r;
  xref->GetTrailer()->Lookup("Encrypt", &encrypt, 0);
  if (encrypt.IsDictionary()) {
    encrypt.GetDictionary()->Lookup("V", &v, 0);
    encrypt.GetDictionary()->Lookup("R", &r, 0);
  }
  // The value of the crypt algorithm enum picks the name.
  static const char* const kCiphers[] = {"rc4", "aes128", "aes256"};
  // V and R print as 0 when missing or not integers.
  std::printf("encrypted: V=%d R=%d cipher=%s bits=%d owner=%s\n", v.IsInt() ? v.GetInt() : 0,
              r.IsInt() ? r.GetInt() : 0, kCiphers[static_cast<int>(xref->GetCryptAlgorithm())],
              8 * xref->GetKeyLength(), xref->IsOwnerAuthorized() ? "yes" : "no");
}

int Info(int argc, char** argv) {
  if (argc < 3) return Usage();
  const char* user = nullptr;
  const char* owner = nullptr;
  // Options come in pairs; a trailing lone word is ignored, and an unknown option gives the usage.
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--user") == 0) {
      user = argv[i + 1];
    } else if (std::strcmp(argv[i], "--owner") == 0) {
      owner = argv[i + 1];
    } else {
      return Usage();
    }
  }
  int code = 0;
  std::unique_ptr<PdfDocument> doc = Open(argv[2], owner, user, 0, &code);
  // The open error becomes the exit status.
  if (!doc) return code;
  PdfCatalog* catalog = doc->GetCatalog();
  PdfXrefTable* xref = doc->GetXref();
  // The value of the origin enum picks the name.
  static const char* const kOrigins[] = {"classic", "stream", "rebuilt"};
  std::printf("pages: %d\n", catalog->GetPageCount());
  std::printf("xref: %s\n", kOrigins[static_cast<int>(xref->GetOrigin())]);
  PrintEncryption(xref);
  std::printf("outline: %d\n", doc->GetOutline()->GetItemCount());
  std::printf("ocgs: %d\n", doc->GetOptionalContent()->GetGroupCount());
  // Pages are numbered from 1 through the page count.
  for (int32_t n = 1; n <= catalog->GetPageCount(); ++n) {
    const PdfPageAttributes* attrs = catalog->GetPage(n)->GetAttributes();
    std::printf("page %d:", n);
    PrintRect("media", attrs->GetMediaBox());
    PrintRect("crop", attrs->GetCropBox());
    std::printf(" rotate %d\n", attrs->GetRotate());
  }
  return 0;
}

int Object(int argc, char** argv) {
  if (argc < 4) return Usage();
  int code = 0;
  std::unique_ptr<PdfDocument> doc = Open(argv[2], nullptr, nullptr, PdfDocument::kOpenQuick, &code);
  if (!doc) return code;
  PdfValue object;
  // The generation defaults to 0 when not given; whatever Fetch leaves in object is printed.
  doc->GetXref()->Fetch(std::atoi(argv[3]), argc > 4 ? std::atoi(argv[4]) : 0, &object, 0);
  object.Print(stdout);
  std::printf("\n");
  return 0;
}

int Stream(int argc, char** argv) {
  if (argc < 4) return Usage();
  int code = 0;
  std::unique_ptr<PdfDocument> doc = Open(argv[2], nullptr, nullptr, PdfDocument::kOpenQuick, &code);
  if (!doc) return code;
  // The generation of the stored object, whatever it is.
  const int32_t num = std::atoi(argv[3]);
  PdfXrefEntry entry;
  // Takes the generation from the entry only when its type is 1, otherwise 0; an object stored as
  // 12 2 is fetched as generation 2.
  const int32_t gen = doc->GetXref()->GetEntry(num, &entry) && entry.type == 1 ? entry.gen : 0;
  PdfValue object;
  doc->GetXref()->Fetch(num, gen, &object, 0);
  if (!object.IsStream()) {
    std::fprintf(stderr, "object %d is not a stream\n", num);
    return 1;
  }
  PdfStream* stream = object.GetStream();
  // The stream is reset before decoding starts and closed after the last block.
  stream->Reset();
  uint8_t buffer[65536];
  // Copies decoded bytes in 64 KiB blocks until ReadBlock gives 0 or less.
  for (int n; (n = stream->ReadBlock(buffer, sizeof buffer)) > 0;) std::fwrite(buffer, 1, static_cast<size_t>(n), stdout);
  stream->Close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  // An AllocException from any sub-command ends the program with status 70 instead of terminating
  // it.
  try {
    if (std::strcmp(argv[1], "version") == 0) {
      std::printf("vellumor %s\n", VellumorVersion());
      return 0;
    }
    if (std::strcmp(argv[1], "info") == 0) return Info(argc, argv);
    if (std::strcmp(argv[1], "object") == 0) return Object(argc, argv);
    if (std::strcmp(argv[1], "stream") == 0) return Stream(argc, argv);
    if (std::strcmp(argv[1], "fonts") == 0) return RunFontsCommand();
    if (std::strcmp(argv[1], "trace") == 0) {
      const int result = RunTraceCommand(argc, argv);
      // A result of 2 from trace, a bad command line, prints the usage.
      return result == 2 ? Usage() : result;
    }
    if (std::strcmp(argv[1], "render") == 0) return RunRenderCommand(argc, argv);
  } catch (const AllocException&) {
    std::fprintf(stderr, "out of memory\n");
    return 70;
  }
  // An unknown command falls through to the usage.
  return Usage();
}
