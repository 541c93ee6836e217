/*
 * Builds an explicit destination from an array of the form [page /Kind operands...]. The page
 * comes first, as an index or a reference. The kind name is then looked up in a table that also
 * gives the least array length the kind needs, and its operands are read into the placement
 * fields. Any problem before the operands leaves IsOk false, and so does a bad XYZ operand; bad
 * operands of the other kinds fall back to Fit and stay usable.
 */
#include "engine/document/PdfLinkDest.h"

#include <climits>
#include <cstring>

#include "engine/document/PdfArray.h"
#include "engine/document/ReportError.h"

namespace {

struct DestKindInfo {
  const char* name;
  PdfLinkDestKind kind;
  int32_t minLength;
};

// minLength counts the page and kind entries too: XYZ and Fit need only those two, FitH-style
// kinds one more, and FitR all four sides, so [3 0 R /FitR 0 0 612 792] has the 6 it needs.
constexpr DestKindInfo kDestKinds[] = {
    {"XYZ", PdfLinkDestKind::kXyz, 2},   {"Fit", PdfLinkDestKind::kFit, 2},   {"FitH", PdfLinkDestKind::kFitH, 3},
    {"FitV", PdfLinkDestKind::kFitV, 3}, {"FitR", PdfLinkDestKind::kFitR, 6}, {"FitB", PdfLinkDestKind::kFitB, 2},
    {"FitBH", PdfLinkDestKind::kFitBH, 3}, {"FitBV", PdfLinkDestKind::kFitBV, 3},
};

// An operand that may be left out: a number sets *value and *change; null (or absent) clears *change; any
// other value is refused.
bool ReadOptional(const PdfArray* array, int32_t i, double* value, bool* change) {
  PdfValue item;
  array->Get(i, &item);
  if (item.IsNumber()) {
    *value = item.GetNumber();
    *change = true;
    return true;
  }
  *change = false;
  return item.IsNull();
}

}  // namespace

PdfLinkDest::PdfLinkDest(const PdfArray* array) {
  const int32_t length = array->GetLength();
  if (length < 2) {
    ReportError(1, -1, "destination with fewer than two elements");
    return;
  }
  PdfValue page, name;
  array->GetUnresolved(0, &page);
  if (page.IsInt()) {
    // A page index of the largest int has no page number.
    if (page.GetInt() == INT32_MAX) return;
    // Array indices are 0-based and page numbers 1-based, so index 4 gives page number 5.
    pageNumber_ = page.GetInt() + 1;
  } else if (page.IsRef()) {
    pageIsRef_ = true;
    pageRef_ = page.GetRef();
  } else {
    ReportError(1, -1, "destination without a page");
    return;
  }
  if (!array->Get(1, &name)->IsName()) {
    ReportError(1, -1, "destination without a kind");
    return;
  }
  const DestKindInfo* info = nullptr;
  // The comparison is exact and case-sensitive, so /fit or /FITH count as unknown kinds.
  for (const DestKindInfo& k : kDestKinds) {
    if (std::strcmp(name.GetName(), k.name) == 0) info = &k;
  }
  if (!info || length < info->minLength) {
    ReportError(1, -1, "destination of an unknown kind or too short");
    return;
  }
  kind_ = info->kind;
  switch (kind_) {
    case PdfLinkDestKind::kXyz:
      // An XYZ operand that is neither a number nor null makes the destination unusable, with no
      // report, and later operands are not read.
      ok_ = ReadOptional(array, 2, &left_, &changeLeft_) && ReadOptional(array, 3, &top_, &changeTop_) &&
            ReadOptional(array, 4, &zoom_, &changeZoom_);
      return;
    case PdfLinkDestKind::kFitH:
    case PdfLinkDestKind::kFitBH:
    case PdfLinkDestKind::kFitV:
    case PdfLinkDestKind::kFitBV: {
      const bool horizontal = kind_ == PdfLinkDestKind::kFitH || kind_ == PdfLinkDestKind::kFitBH;
      // FitH and FitBH carry a top, FitV and FitBV a left; a bad operand keeps the destination but
      // turns it into Fit.
      if (!(horizontal ? ReadOptional(array, 2, &top_, &changeTop_) : ReadOptional(array, 2, &left_, &changeLeft_))) {
        ReportError(1, -1, "bad destination operand: fitting the page");
        kind_ = PdfLinkDestKind::kFit;
      }
      break;
    }
    case PdfLinkDestKind::kFitR: {
      // The array gives the sides in the order left, bottom, right, top; sides read before a bad
      // entry keep their values after the kind becomes Fit.
      double* sides[] = {&left_, &bottom_, &right_, &top_};
      for (int32_t i = 0; i < 4; ++i) {
        PdfValue item;
        if (!array->Get(2 + i, &item)->IsNumber()) {
          ReportError(1, -1, "bad destination rectangle: fitting the page");
          kind_ = PdfLinkDestKind::kFit;
          break;
        }
        *sides[i] = item.GetNumber();
      }
      break;
    }
    default:
      break;
  }
  // Reached by every kind but XYZ, including Fit and FitB, which read no operands.
  ok_ = true;
}
