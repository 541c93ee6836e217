/*
 * Reads one outline item. The title is decoded when it is a string, and the action comes from Dest
 * before A.
 */
#include "engine/document/PdfOutlineItem.h"

#include "base/CheckedAlloc.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/TextString.h"

PdfOutlineItem::PdfOutlineItem(const PdfDictionary* dict, PdfXrefTable* xref) : xref_(xref) {
  PdfValue title, dest, action, count;
  if (dict->Lookup("Title", &title, 0)->IsString()) DecodeTextString(title.GetString(), &title_, &titleLength_);
  if (!dict->Lookup("Dest", &dest, 0)->IsNull()) {
    action_.reset(PdfLinkAction::FromDestination(&dest));
  } else if (!dict->Lookup("A", &action, 0)->IsNull()) {
    action_.reset(PdfLinkAction::Parse(&action, nullptr));
  }
  // First, Last and Next are kept unresolved, so PdfOutline can track references and catch loops.
  dict->LookupUnresolved("First", &first_);
  dict->LookupUnresolved("Last", &last_);
  dict->LookupUnresolved("Next", &next_);
  // A zero, negative or non-integer Count leaves the item closed.
  open_ = dict->Lookup("Count", &count, 0)->IsInt() && count.GetInt() > 0;
}

PdfOutlineItem::~PdfOutlineItem() { CheckedFree(title_); }
