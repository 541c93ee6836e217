// PdfDocument: the engine's entry point for one PDF file: opens it by name, finds the PDF header, reads the
// cross-reference table (rebuilding it by scanning when it is damaged), checks the passwords of an encrypted
// file and reads the catalog; then displays pages on request.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "base/ByteString.h"
#include "engine/document/PdfPage.h"

class PdfCatalog;
class PdfFileStream;
class PdfOptionalContent;
class PdfOutline;
class PdfOutputDevice;
class PdfXrefTable;

// Why a document did not open.
enum PdfOpenError : int32_t {
  kPdfOpenNoError = 0,
  kPdfOpenFileError = 1,        // the file cannot be opened (as named, lower-cased or upper-cased)
  kPdfOpenCatalogError = 2,     // the catalog is not usable
  kPdfOpenXrefError = 3,        // the cross-reference table is damaged beyond repair
  kPdfOpenEncryptionError = 4,  // unsupported security handler, or no password accepted
};

class PdfDocument {
 public:
  // openFlags 1 skips loading every page at open and the list of embedded files.
  static constexpr int32_t kOpenQuick = 1;

  // Opens the file named fileName (taken over). The passwords may be null; host is handed to the security
  // handler's password prompt (null in this system); progress, when given, is advanced while opening. The
  // result is in IsOk and GetErrorCode.
  PdfDocument(ByteString* fileName, const ByteString* ownerPassword, const ByteString* userPassword, void* host,
              int32_t openFlags, int32_t* progress);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  bool IsOk() const { return ok_; }
  // A PdfOpenError.
  int32_t GetErrorCode() const { return errorCode_; }
  PdfXrefTable* GetXref() const { return xref_.get(); }
  PdfCatalog* GetCatalog() const { return catalog_.get(); }
  // The top level of the outline and the optional-content state; never null once the document is open.
  PdfOutline* GetOutline() const { return outline_.get(); }
  PdfOptionalContent* GetOptionalContent() const { return optionalContent_.get(); }
  const ByteString* GetFileName() const { return fileName_.get(); }
  void* GetHost() const { return host_; }
  // The page count of an open document (0 when it did not open).
  int32_t GetPageCount() const;

  // Displays page n (1..page count) on the device: PdfPage::Display with the same arguments. Completed with
  // the content interpreter.
  void DisplayPage(PdfOutputDevice* device, int32_t n, double hDPI, double vDPI, int32_t rotate, bool useMediaBox,
                   bool crop, bool printing, PdfAbortCheck abortCheck, void* abortData);

 private:
  bool SetUp(const ByteString* ownerPassword, const ByteString* userPassword);
  void FindHeader();
  bool LoadXrefAndCatalog(bool rebuild, const ByteString* ownerPassword, const ByteString* userPassword);
  bool CheckEncryption(const ByteString* ownerPassword, const ByteString* userPassword);
  void LoadAllPages();
  void SetProgress(int32_t value) {
    if (progress_) *progress_ = value;
  }

  int32_t openFlags_;
  int32_t* progress_;
  std::unique_ptr<ByteString> fileName_;
  FILE* file_ = nullptr;
  PdfFileStream* base_ = nullptr;
  void* host_;
  std::unique_ptr<PdfXrefTable> xref_;
  std::unique_ptr<PdfCatalog> catalog_;
  std::unique_ptr<PdfOutline> outline_;
  std::unique_ptr<PdfOptionalContent> optionalContent_;
  bool ok_ = false;
  int32_t errorCode_ = kPdfOpenNoError;
};
