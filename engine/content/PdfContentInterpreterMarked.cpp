// Compatibility sections (BX/EX) and marked content: optional-content visibility and replacement text.
#include <cstring>

#include "base/CheckedAlloc.h"
#include "base/GrowableStorage.h"
#include "engine/content/PdfContentInterpreter.h"
#include "engine/content/PdfResourceScope.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/ReportError.h"
#include "engine/document/TextString.h"

// An unmatched EX is ignored: the depth never goes below zero.
void PdfContentInterpreter::HandleBeginCompatibility(const PdfValue*, int) { ++compatibilityDepth_; }

void PdfContentInterpreter::HandleEndCompatibility(const PdfValue*, int) {
  if (compatibilityDepth_ > 0) --compatibilityDepth_;
}

// Every BMC or BDC pushes one entry, so each later EMC pops the one that matches it. An OC group
// whose properties are found counts as optional content even when EvaluateOptionalContent fails;
// visibility is then left as it was, and the pop restores it all the same.
void PdfContentInterpreter::HandleBeginMarkedContent(const PdfValue* operands, int count) {
  const char* tag = operands[0].GetName();
  const bool outer = contentVisible_;
  int32_t kind = kMarkedPlain;
  if (std::strcmp(tag, "OC") == 0) {
    if (count == 2 && operands[1].IsName()) {
      PdfValue properties;
      if (resources_->LookupProperties(operands[1].GetName(), &properties)) {
        // A group inside hidden content stays hidden, whatever its own state.
        bool visible;
        // For example, hidden outer content (outer false) with a group that evaluates visible
        // leaves contentVisible_ false.
        if (EvaluateOptionalContent(&properties, &visible)) contentVisible_ = outer && visible;
        kind = kMarkedOptionalContent;
      }
    }
  } else if (std::strcmp(tag, "Span") == 0 && count == 2 && operands[1].IsDictionary()) {
    PdfValue text;
    if (operands[1].GetDictionary()->Lookup("ActualText", &text, 0)->IsString()) {
      int32_t* codes = nullptr;
      int32_t codeCount = 0;
      DecodeTextString(text.GetString(), &codes, &codeCount);
      // The decoded codes are freed right after the call, so the device must not keep the pointer.
      device_->BeginActualText(state_, reinterpret_cast<const uint32_t*>(codes), codeCount);
      CheckedFree(codes);
      kind = kMarkedActualText;
    }
  }
  PushMarkedContent(kind, outer);
}

void PdfContentInterpreter::HandleEndMarkedContent(const PdfValue*, int) {
  // A stray EMC is reported and leaves the stack and the visibility as they are.
  if (markedCount_ == 0) {
    ReportError(1, Position(), "EMC without marked content");
    return;
  }
  PopMarkedContent();
}

void PdfContentInterpreter::HandleMarkPoint(const PdfValue*, int) {}

void PdfContentInterpreter::PushMarkedContent(int32_t kind, bool outerVisible) {
  if (markedCount_ == markedCapacity_) GrowStorage(&markedContent_, &markedCapacity_, markedCount_);
  // Each entry holds the kind, the visibility inside the section (already changed by an OC group)
  // and the visibility outside it, which a pop restores.
  markedContent_[markedCount_++] = {kind, contentVisible_, outerVisible};
}

void PdfContentInterpreter::PopMarkedContent() {
  const PdfMarkedContentEntry entry = markedContent_[--markedCount_];
  // Only optional-content and actual-text entries undo something; plain entries just pop.
  if (entry.kind == kMarkedOptionalContent) {
    contentVisible_ = entry.outerVisible;
  } else if (entry.kind == kMarkedActualText) {
    device_->EndActualText(state_);
  }
}

// Used to unwind sections left open, ending their actual text and restoring visibility, down to
// the given depth.
void PdfContentInterpreter::CloseMarkedContent(int32_t depth) {
  while (markedCount_ > depth) PopMarkedContent();
}
