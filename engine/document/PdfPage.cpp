#include "engine/document/PdfPage.h"

#include <utility>

#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/ReportError.h"

namespace {

bool IsNullArrayOrRef(const PdfValue& v) { return v.IsNull() || v.IsArray() || v.IsRef(); }

}  // namespace

PdfPage::PdfPage(PdfDocument* doc, int32_t number, PdfDictionary* dict, std::unique_ptr<PdfPageAttributes> attrs)
    : doc_(doc), xref_(doc ? doc->GetXref() : nullptr), number_(number), attrs_(std::move(attrs)) {
  attrs_->ClipBoxes();
  dict->LookupUnresolved("Annots", &annots_);
  if (!IsNullArrayOrRef(annots_)) {
    ReportError(1, -1, "page {0:d}: Annots is neither an array nor a reference", number);
    annots_.InitNull();
    contents_.InitNull();
    ok_ = false;
    return;
  }
  dict->LookupUnresolved("Contents", &contents_);
  if (!IsNullArrayOrRef(contents_)) {
    ReportError(1, -1, "page {0:d}: Contents is neither an array nor a reference", number);
    contents_.InitNull();
    ok_ = false;
  }
}

PdfPage::PdfPage(PdfDocument* doc, int32_t number)
    : doc_(doc), xref_(doc ? doc->GetXref() : nullptr), number_(number),
      attrs_(std::make_unique<PdfPageAttributes>()) {
  annots_.InitNull();
  contents_.InitNull();
}

void PdfPage::MakeDeviceBox(double hDPI, double vDPI, int32_t rotate, bool useMediaBox, bool topDown, int32_t sliceX,
                            int32_t sliceY, int32_t sliceW, int32_t sliceH, PdfRect* box, bool* crop) const {
  const PdfRect& src = useMediaBox ? *attrs_->GetMediaBox() : *attrs_->GetCropBox();
  if (sliceW < 0 || sliceH < 0) {
    *box = src;
    if (!useMediaBox) *crop = false;
    return;
  }
  const double kx = 72.0 / hDPI;
  const double ky = 72.0 / vDPI;
  const double sx1 = kx * sliceX;
  const double sx2 = kx * (static_cast<double>(sliceX) + sliceW);
  const double sy1 = ky * sliceY;
  const double sy2 = ky * (static_cast<double>(sliceY) + sliceH);
  switch (rotate) {
    case 90:
      if (topDown) {
        box->x1 = src.x1 + sy1;
        box->x2 = src.x1 + sy2;
      } else {
        box->x1 = src.x2 - sy2;
        box->x2 = src.x2 - sy1;
      }
      box->y1 = src.y1 + sx1;
      box->y2 = src.y1 + sx2;
      break;
    case 180:
      box->x1 = src.x2 - sx2;
      box->x2 = src.x2 - sx1;
      if (topDown) {
        box->y1 = src.y1 + sy1;
        box->y2 = src.y1 + sy2;
      } else {
        box->y1 = src.y2 - sy2;
        box->y2 = src.y2 - sy1;
      }
      break;
    case 270:
      if (topDown) {
        box->x1 = src.x2 - sy2;
        box->x2 = src.x2 - sy1;
      } else {
        box->x1 = src.x1 + sy1;
        box->x2 = src.x1 + sy2;
      }
      box->y1 = src.y2 - sx2;
      box->y2 = src.y2 - sx1;
      break;
    default:
      box->x1 = src.x1 + sx1;
      box->x2 = src.x1 + sx2;
      if (topDown) {
        box->y1 = src.y2 - sy2;
        box->y2 = src.y2 - sy1;
      } else {
        box->y1 = src.y1 + sy1;
        box->y2 = src.y1 + sy2;
      }
      break;
  }
}

// Display and DisplaySlice are defined with the content interpreter, which draws the page.
