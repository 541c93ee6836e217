// The fonts of one document kept from page to page: building a font reads its dictionaries and decodes its
// embedded program, so a page drawn with the fonts of the pages before takes them as they were built. Fonts are
// found by their reference and resource tag; the least recently used go first.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/document/PdfValue.h"

class PdfFont;
class PdfXrefTable;

class PdfFontCache {
 public:
  // Fonts kept at most; the fonts of any one page stay alive through its resource scopes anyway.
  static constexpr int32_t kMaxFonts = 64;

  // The cache of xref's document, made on the first call.
  static PdfFontCache* Of(PdfXrefTable* xref);

  // The font built for ref under tag, or null.
  std::shared_ptr<PdfFont> Find(PdfRef ref, const char* tag);
  // Keeps font (built for ref under tag) as the most recently used.
  void Add(PdfRef ref, const char* tag, std::shared_ptr<PdfFont> font);
  int32_t GetCount();

 private:
  struct Entry {
    PdfRef ref;
    std::string tag;
    std::shared_ptr<PdfFont> font;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;  // least recently used first
};
