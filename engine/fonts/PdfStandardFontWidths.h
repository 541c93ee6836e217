// The advance widths of one standard font, looked up by glyph name through a chained hash over the font's
// static width entries.
#pragma once

#include <cstddef>
#include <cstdint>

// One glyph of a standard font: its name and its width in 1/1000 em.
struct PdfStandardFontWidthEntry {
  const char* name;
  uint16_t width;
};

class PdfStandardFontWidths {
 public:
  // Over count static entries (not copied; they outlive the table). Entries are hashed in array order, each
  // pushed at the front of its chain, with as many buckets as entries.
  PdfStandardFontWidths(const PdfStandardFontWidthEntry* entries, int32_t count);
  ~PdfStandardFontWidths();
  PdfStandardFontWidths(const PdfStandardFontWidths&) = delete;
  PdfStandardFontWidths& operator=(const PdfStandardFontWidths&) = delete;

  static void* operator new(size_t size);
  static void operator delete(void* p);

  // True and the width when the glyph is in the table; false with *width untouched otherwise.
  bool Lookup(const char* glyphName, unsigned short* width) const;
  int32_t GetCount() const { return count_; }

 private:
  const PdfStandardFontWidthEntry* entries_;
  int32_t count_;
  // Per bucket the first entry's index, per entry the next one's; -1 ends a chain.
  int32_t* buckets_ = nullptr;
  int32_t* next_ = nullptr;
};
