/*
 * Opens a PDF file and builds the objects that describe it in a fixed order: a file stream over
 * the opened file, the header search that moves that stream's start, the cross-reference table,
 * the encryption check, the catalog, then the outline and optional-content state. A failed table
 * or catalog load is retried once with a rebuilt table. The error code records why opening
 * stopped. The progress counter, when given, is set to 3, 5 and 7 along the way and then advanced
 * while pages load.
 */
#include "engine/document/PdfDocument.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/document/PdfCatalog.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfDocumentHooks.h"
#include "engine/document/PdfFileStream.h"
#include "engine/document/PdfOptionalContent.h"
#include "engine/document/PdfOutline.h"
#include "engine/document/PdfXrefTable.h"
#include "engine/document/ReportError.h"
#include "platform/Files.h"

PdfDocument::PdfDocument(ByteString* fileName, const ByteString* ownerPassword, const ByteString* userPassword,
                         void* host, int32_t openFlags, int32_t* progress)
    : openFlags_(openFlags), progress_(progress), fileName_(fileName), host_(host) {
  SetProgress(3);
  // The name as given, then lower-cased, then upper-cased. Only a regular file is a document: a named pipe would
  // hold the open until something writes into it.
  file_ = platform::OpenRegularFileForReading(fileName_->GetData());
  if (!file_) {
    ByteString other(fileName_.get());
    file_ = platform::OpenRegularFileForReading(other.ToLower()->GetData());
    if (!file_) file_ = platform::OpenRegularFileForReading(other.ToUpper()->GetData());
  }
  if (!file_) {
    ReportError(4, -1, "cannot open {0:t}", fileName_.get());
    errorCode_ = kPdfOpenFileError;
    return;
  }
  base_ = new PdfFileStream(file_, 0, false, 0, nullptr);
  ok_ = SetUp(ownerPassword, userPassword);
}

PdfDocument::~PdfDocument() {
  // Each object goes before what it refers to.
  optionalContent_.reset();
  outline_.reset();
  catalog_.reset();
  xref_.reset();
  if (base_) base_->Release();
  if (file_) std::fclose(file_);
}

int32_t PdfDocument::GetPageCount() const { return catalog_ ? catalog_->GetPageCount() : 0; }

bool PdfDocument::SetUp(const ByteString* ownerPassword, const ByteString* userPassword) {
  base_->Reset();
  FindHeader();
  if (!LoadXrefAndCatalog(false, ownerPassword, userPassword)) {
    // Only catalog and table errors justify a rebuild; an encryption refusal would fail the same
    // way on a rebuilt table.
    if (errorCode_ != kPdfOpenCatalogError && errorCode_ != kPdfOpenXrefError) return false;
    ReportError(1, -1, "damaged file: rebuilding the cross-reference table");
    if (!LoadXrefAndCatalog(true, ownerPassword, userPassword)) return false;
  }
  // A successful rebuild still leaves the first attempt's error code behind, so it is cleared
  // here.
  errorCode_ = kPdfOpenNoError;
  outline_ = std::make_unique<PdfOutline>(catalog_->GetOutlines(), xref_.get());
  optionalContent_ = std::make_unique<PdfOptionalContent>(this);
  if (openFlags_ == kOpenQuick) return true;
  LoadAllPages();
  return true;
}

void PdfDocument::FindHeader() {
  static constexpr char kMarker[] = "%PDF-";
  constexpr int kMarkerLength = sizeof kMarker - 1;
  uint8_t head[1024];
  const int n = base_->ReadBlock(head, sizeof head);
  // Every offset in the file counts from the marker, which may follow junk (up to 1018 bytes of it).
  for (int i = 0; i <= 1018 && i + kMarkerLength <= n; ++i) {
    if (std::memcmp(head + i, kMarker, kMarkerLength) == 0) {
      base_->MoveStartOffset(i);
      return;
    }
  }
  ReportError(1, -1, "no PDF header");
  // Without a marker the start offset stays where it was and the stream rewinds to it, so offsets
  // count from the file's first byte.
  base_->Reset();
}

bool PdfDocument::LoadXrefAndCatalog(bool rebuild, const ByteString* ownerPassword, const ByteString* userPassword) {
  // Replacing xref_ also destroys the table left by a failed first attempt.
  xref_ = std::make_unique<PdfXrefTable>(base_, rebuild);
  if (!xref_->IsOk()) {
    errorCode_ = xref_->GetErrorCode();
    xref_.reset();
    return false;
  }
  SetProgress(5);
  if (!CheckEncryption(ownerPassword, userPassword)) {
    errorCode_ = kPdfOpenEncryptionError;
    xref_.reset();
    return false;
  }
  catalog_ = std::make_unique<PdfCatalog>(this, openFlags_);
  SetProgress(7);
  if (!catalog_->IsOk()) {
    errorCode_ = kPdfOpenCatalogError;
    catalog_.reset();
    xref_.reset();
    return false;
  }
  return true;
}

bool PdfDocument::CheckEncryption(const ByteString* ownerPassword, const ByteString* userPassword) {
  PdfDictionary* trailer = xref_->GetTrailer();
  if (!trailer) return true;
  PdfValue encrypt;
  trailer->Lookup("Encrypt", &encrypt, 0);
  if (!encrypt.IsDictionary()) return true;
  return PdfDocumentAuthorize(this, &encrypt, ownerPassword, userPassword);
}

void PdfDocument::LoadAllPages() {
  const int32_t count = catalog_->GetPageCount();
  // The progress counter moves after every page of a short document and eight times over a long one.
  const double step = count / 8.0;
  double threshold = step;
  for (int32_t n = 1; n <= count; ++n) {
    catalog_->GetPageRef(n);
    if (progress_ && (step <= 1 || n >= static_cast<int32_t>(threshold))) {
      ++*progress_;
      threshold += step;
    }
  }
}
