// PdfOutline: the first level of a document's outline (bookmarks), read when the document opens.
#pragma once

#include <cstdint>

#include "base/OwnedPointerList.h"
#include "engine/document/PdfOutlineItem.h"

class PdfValue;
class PdfXrefTable;

class PdfOutline {
 public:
  // Follows the sibling chain from the outline dictionary's First entry (outlines: resolved, may be any
  // value) to its end; a chain that comes back to an item already read stops there.
  PdfOutline(const PdfValue* outlines, PdfXrefTable* xref);
  PdfOutline(const PdfOutline&) = delete;
  PdfOutline& operator=(const PdfOutline&) = delete;

  int32_t GetItemCount() const { return items_.GetCount(); }
  // 0 <= i < count.
  const PdfOutlineItem* GetItem(int32_t i) const { return items_.Get(i); }

 private:
  OwnedPointerList<PdfOutlineItem> items_;
};
