// PdfOutlineItem: one bookmark of the outline: its title, what following it does, and the references to its
// children and next sibling (children are not read).
#pragma once

#include <cstdint>
#include <memory>

#include "base/CheckedAllocated.h"
#include "engine/document/PdfLinkAction.h"
#include "engine/document/PdfValue.h"

class PdfDictionary;
class PdfXrefTable;

class PdfOutlineItem : public CheckedAllocated {
 public:
  // Reads the item dictionary; references in it are resolved through xref.
  PdfOutlineItem(const PdfDictionary* dict, PdfXrefTable* xref);
  ~PdfOutlineItem();
  PdfOutlineItem(const PdfOutlineItem&) = delete;
  PdfOutlineItem& operator=(const PdfOutlineItem&) = delete;

  // The title in Unicode code points (null when empty).
  const int32_t* GetTitle() const { return title_; }
  int32_t GetTitleLength() const { return titleLength_; }
  // From Dest, else from A; null when neither gives a usable action.
  const PdfLinkAction* GetAction() const { return action_.get(); }
  // The First, Last and Next entries as written (kNull when absent).
  const PdfValue* GetFirst() const { return &first_; }
  const PdfValue* GetLast() const { return &last_; }
  const PdfValue* GetNext() const { return &next_; }
  // Whether the item shows its children (a positive Count).
  bool IsOpen() const { return open_; }
  PdfXrefTable* GetXref() const { return xref_; }

 private:
  PdfXrefTable* xref_;
  int32_t* title_ = nullptr;
  int32_t titleLength_ = 0;
  std::unique_ptr<PdfLinkAction> action_;
  PdfValue first_, last_, next_;
  bool open_ = false;
};
