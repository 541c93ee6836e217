// Where the program of a font was found: an embedded font-file stream or a font file on disk (possibly a
// substitute standard font). Made per request by PdfFont::LocateFont and deleted by the caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/document/PdfValue.h"
#include "engine/fonts/PdfFont.h"

enum class PdfFontLocationKind : int32_t {
  kEmbedded = 0,      // a stream of the document
  kExternalFile = 1,  // a font file on disk
};

class PdfFontLocation {
 public:
  PdfFontLocation(PdfFontLocationKind locationKind, PdfFontKind fontKind);
  ~PdfFontLocation();
  PdfFontLocation(const PdfFontLocation&) = delete;
  PdfFontLocation& operator=(const PdfFontLocation&) = delete;

  static void* operator new(size_t size);
  static void operator delete(void* p);

  PdfFontLocationKind GetLocationKind() const { return locationKind_; }
  PdfFontKind GetFontKind() const { return fontKind_; }
  PdfRef GetEmbeddedRef() const { return embeddedRef_; }
  const ByteString* GetPath() const { return path_; }
  int32_t GetFontIndex() const { return fontIndex_; }
  int32_t GetSubstituteIndex() const { return substituteIndex_; }

  void SetEmbeddedRef(PdfRef ref) { embeddedRef_ = ref; }
  // Takes path over, deleting an earlier one.
  void SetPath(ByteString* path);
  void SetFontIndex(int32_t index) { fontIndex_ = index; }
  void SetSubstituteIndex(int32_t index) { substituteIndex_ = index; }

 private:
  PdfFontLocationKind locationKind_;
  PdfFontKind fontKind_;
  PdfRef embeddedRef_{-1, -1};
  ByteString* path_ = nullptr;
  int32_t fontIndex_ = 0;
  int32_t substituteIndex_ = -1;
};
