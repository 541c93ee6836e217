// The fonts of one document kept from page to page: building a font reads its dictionaries and decodes its
// embedded program, so a page drawn with the fonts of the pages before takes them as they were built. Fonts are
// found by their reference (or the identity given to a font written in line) and resource tag; the least
// recently used go first. The cache also hands out the identities of fonts written in line, which no other font
// of the document shares.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/document/PdfValue.h"

class PdfDictionary;
class PdfFont;
class PdfXrefTable;

class PdfFontCache {
 public:
  // Fonts kept at most; the fonts of any one page stay alive through its resource scopes anyway.
  static constexpr int32_t kMaxFonts = 64;
  // Invented identities take object numbers above any the cross-reference table keeps, so that no reference
  // reaches them whatever generation it names, and generations from this one up.
  static constexpr int32_t kInventedGeneration = 100000;

  // The cache of xref's document, made on the first call.
  static PdfFontCache* Of(PdfXrefTable* xref);

  // The font built for ref under tag, or null.
  std::shared_ptr<PdfFont> Find(PdfRef ref, const char* tag);
  // Keeps font (built for ref under tag) as the most recently used.
  void Add(PdfRef ref, const char* tag, std::shared_ptr<PdfFont> font);
  int32_t GetCount();

  // The identity of a font written in line as fontDict: one no other font dictionary of the document gets,
  // except one written the same way (the same entries in the same order, references to the same objects),
  // which builds the same font, so that a font repeated on every page or in a form drawn again is built once
  // and keeps its loaded glyphs, whatever its size and however many there are. *remembered tells whether a
  // dictionary written the same way will get it again (false only for one nested deeper than any file gives).
  PdfRef InventIdentity(const PdfDictionary* fontDict, bool* remembered);
  // An identity for a font of no document, never given out before in this process.
  static PdfRef InventIdentityWithoutDocument();

 private:
  struct Entry {
    PdfRef ref;
    std::string tag;
    std::shared_ptr<PdfFont> font;
  };
  // The n-th invented identity of a document, or of the fonts of no document.
  static PdfRef InventedIdentity(int64_t n, bool withoutDocument);

  std::mutex mutex_;
  std::vector<Entry> entries_;  // least recently used first
  int64_t inventedCount_ = 0;
  // The identities given to in-line dictionaries, by the SHA-256 digest of their written form: a few bytes
  // each, however large the dictionary.
  std::unordered_map<std::string, PdfRef> invented_;
};
