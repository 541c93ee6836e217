#include "engine/document/PdfOutline.h"

#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfRefMap.h"
#include "engine/document/ReportError.h"

PdfOutline::PdfOutline(const PdfValue* outlines, PdfXrefTable* xref) {
  if (!outlines->IsDictionary()) return;
  PdfValue current;
  if (!outlines->GetDictionary()->LookupUnresolved("First", &current)->IsRef()) return;
  // The chain is followed to its end, whatever the Last entry says: files whose Last names an earlier item (or
  // nothing) would otherwise lose their later bookmarks.
  PdfRefMap seen;
  while (current.IsRef()) {
    if (!seen.Add(current.GetRef(), 0, 0)) {
      ReportError(1, -1, "outline items form a loop");
      break;
    }
    PdfValue dict;
    if (!current.Resolve(xref, &dict, 0)->IsDictionary()) {
      ReportError(1, -1, "outline item is not a dictionary");
      break;
    }
    auto item = std::make_unique<PdfOutlineItem>(dict.GetDictionary(), xref);
    item->GetNext()->Copy(&current);
    items_.Append(std::move(item));
  }
}
