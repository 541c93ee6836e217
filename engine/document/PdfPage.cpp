/*
 * Builds pages from their dictionaries and inherited attributes, and draws them. DisplaySlice
 * first asks the device whether to draw at all. It then combines the requested rotation with the
 * page's own and gets the drawn box from MakeDeviceBox. Next it runs the content interpreter over
 * the page's resources and contents, and finally it draws the annotations through that same
 * interpreter. PdfDocument::DisplayPage checks the page number and passes the call to the
 * catalog's page.
 */
#include "engine/document/PdfPage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "engine/content/PdfAnnotation.h"
#include "engine/content/PdfContentInterpreter.h"
#include "engine/content/PdfOutputDevice.h"
#include "engine/document/PdfCatalog.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/document/ReportError.h"

namespace {

bool IsNullArrayOrRef(const PdfValue& v) { return v.IsNull() || v.IsArray() || v.IsRef(); }

}  // namespace

PdfPage::PdfPage(PdfDocument* doc, int32_t number, PdfDictionary* dict, std::unique_ptr<PdfPageAttributes> attrs)
    : doc_(doc), xref_(doc ? doc->GetXref() : nullptr), number_(number), attrs_(std::move(attrs)) {
  // The crop box is clipped once here, so each later MakeDeviceBox reads a crop box that lies
  // inside the media box.
  attrs_->ClipBoxes();
  dict->LookupUnresolved("Annots", &annots_);
  if (!IsNullArrayOrRef(annots_)) {
    ReportError(1, -1, "page {0:d}: Annots is neither an array nor a reference", number);
    // Contents is nulled without being read, so a page rejected for its Annots draws neither
    // content nor annotations.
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
  // With both entries null, displaying this page only flushes the device.
  annots_.InitNull();
  contents_.InitNull();
}

void PdfPage::MakeDeviceBox(double hDPI, double vDPI, int32_t rotate, bool useMediaBox, bool topDown, int32_t sliceX,
                            int32_t sliceY, int32_t sliceW, int32_t sliceH, PdfRect* box, bool* crop) const {
  const PdfRect& src = useMediaBox ? *attrs_->GetMediaBox() : *attrs_->GetCropBox();
  // Without a slice the whole source box is drawn. When that box is the crop box it already crops,
  // so *crop is cleared. With the media box, the caller's crop request stays.
  if (sliceW < 0 || sliceH < 0) {
    *box = src;
    if (!useMediaBox) *crop = false;
    return;
  }
  // Device pixels become points. At 144 dpi kx is 0.5, so sliceX 100 with sliceW 200 gives sx1 50
  // and sx2 150.
  const double kx = 72.0 / hDPI;
  const double ky = 72.0 / vDPI;
  const double sx1 = kx * sliceX;
  // The sum is taken in double so that sliceX + sliceW cannot overflow int32.
  const double sx2 = kx * (static_cast<double>(sliceX) + sliceW);
  const double sy1 = ky * sliceY;
  const double sy2 = ky * (static_cast<double>(sliceY) + sliceH);
  // A span [a1, a2] of slice coordinates laid along an edge of the box: up from its low end, or down from its
  // high end.
  auto up = [](double low, double a1, double a2, double* b1, double* b2) {
    *b1 = low + a1;
    *b2 = low + a2;
  };
  // down mirrors the span from the high edge. With high 792, the span 0..100 becomes 692..792.
  auto down = [](double high, double a1, double a2, double* b1, double* b2) {
    *b1 = high - a2;
    *b2 = high - a1;
  };
  // At 90 and 270 the slice's x runs along the page's y axis and its y along the page's x axis. A
  // topDown device counts slice y from the opposite edge. Example: a 612 by 792 box, no rotation,
  // topDown, 72 dpi, slice 0,0,100,100 gives x 0..100 and y 692..792, the top-left corner.
  switch (rotate) {
    case 90:
      if (topDown) {
        up(src.x1, sy1, sy2, &box->x1, &box->x2);
      } else {
        down(src.x2, sy1, sy2, &box->x1, &box->x2);
      }
      up(src.y1, sx1, sx2, &box->y1, &box->y2);
      break;
    case 180:
      down(src.x2, sx1, sx2, &box->x1, &box->x2);
      if (topDown) {
        up(src.y1, sy1, sy2, &box->y1, &box->y2);
      } else {
        down(src.y2, sy1, sy2, &box->y1, &box->y2);
      }
      break;
    case 270:
      if (topDown) {
        down(src.x2, sy1, sy2, &box->x1, &box->x2);
      } else {
        up(src.x1, sy1, sy2, &box->x1, &box->x2);
      }
      down(src.y2, sx1, sx2, &box->y1, &box->y2);
      break;
    // Any rotation other than 90, 180 or 270 is laid out as unrotated.
    default:
      up(src.x1, sx1, sx2, &box->x1, &box->x2);
      if (topDown) {
        down(src.y2, sy1, sy2, &box->y1, &box->y2);
      } else {
        up(src.y1, sy1, sy2, &box->y1, &box->y2);
      }
      break;
  }
}

void PdfPage::Display(PdfOutputDevice* device, double hDPI, double vDPI, int32_t rotate, bool useMediaBox, bool crop,
                      bool printing, PdfAbortCheck abortCheck, void* abortData) {
  DisplaySlice(device, hDPI, vDPI, rotate, useMediaBox, crop, -1, -1, -1, -1, printing, abortCheck, abortData);
}

void PdfPage::DisplaySlice(PdfOutputDevice* device, double hDPI, double vDPI, int32_t rotate, bool useMediaBox,
                           bool crop, int32_t sliceX, int32_t sliceY, int32_t sliceW, int32_t sliceH, bool printing,
                           PdfAbortCheck abortCheck, void* abortData) {
  // When the device declines, nothing is drawn, not even annotations.
  if (!device->AcceptsPage(this, hDPI, vDPI, rotate, useMediaBox, crop, sliceX, sliceY, sliceW, sliceH, printing,
                           abortCheck, abortData)) {
    return;
  }
  // The page's Rotate is 0..359, so for rotate in -360..359 one adjustment brings the sum into
  // 0..359. For example, 270 + 180 = 450 becomes 90. The 64-bit sum and the clamp keep any other
  // argument from overflowing.
  int64_t rotation = int64_t(rotate) + attrs_->GetRotate();
  if (rotation >= 360) {
    rotation -= 360;
  } else if (rotation < 0) {
    rotation += 360;
  }
  const int32_t pageRotation = static_cast<int32_t>(std::clamp<int64_t>(rotation, INT32_MIN, INT32_MAX));
  PdfRect box;
  // crop is passed by address so MakeDeviceBox can clear it before the interpreter receives it.
  MakeDeviceBox(hDPI, vDPI, pageRotation, useMediaBox, device->IsTopDown(), sliceX, sliceY, sliceW, sliceH, &box,
                &crop);
  PdfGlobalSettings* settings = PdfGlobalSettings::Current();
  if (settings && settings->IsOperatorTraceEnabled()) {
    const PdfRect* media = attrs_->GetMediaBox();
    const PdfRect* cropBox = attrs_->GetCropBox();
    std::printf("***** MediaBox = ll:%g,%g ur:%g,%g\n", media->x1, media->y1, media->x2, media->y2);
    std::printf("***** CropBox = ll:%g,%g ur:%g,%g\n", cropBox->x1, cropBox->y1, cropBox->x2, cropBox->y2);
    std::printf("***** Rotate = %d\n", attrs_->GetRotate());
    std::fflush(stdout);
  }
  // The page's own resources are searched first, then what its ancestors would have given it.
  PdfDictionary* inherited = attrs_->GetInheritedResources();
  // When inherited resources exist they form the base and the page's own are pushed above them, so
  // names are looked up on the page first. Otherwise the page's resources, possibly null, are the
  // only base.
  PdfContentInterpreter interpreter(doc_, device, number_, inherited ? inherited : attrs_->GetResources(), hDPI,
                                    vDPI, &box, crop ? attrs_->GetCropBox() : nullptr, pageRotation, abortCheck,
                                    abortData);
  if (inherited) interpreter.PushResources(attrs_->GetResources());
  PdfValue contents;
  contents_.Resolve(xref_, &contents, 0);
  // A missing or null Contents just flushes the device, which leaves a blank page.
  if (contents.IsNull()) {
    device->Flush();
  } else {
    interpreter.RunPageContents(&contents);
  }
  if (!settings || settings->IsAnnotationDrawingEnabled()) {  // on unless the settings switch it off
    // Annotations are drawn after the contents, on top of them, through the page's interpreter.
    PdfAnnotationList annotations(doc_, &annots_);
    PdfValue form, need;
    // Form-field appearances are generated only when the AcroForm dictionary has NeedAppearances
    // true. A missing document, catalog or form dictionary skips this step.
    if (doc_ && doc_->GetCatalog() && doc_->GetCatalog()->GetAcroForm()->Resolve(xref_, &form, 0)->IsDictionary() &&
        form.GetDictionary()->Lookup("NeedAppearances", &need, 0)->IsBool() && need.GetBool()) {
      annotations.GenerateFormFieldAppearances();
    }
    for (int32_t i = 0; i < annotations.GetCount(); ++i) annotations.Get(i)->Draw(&interpreter, printing);
    // The device is flushed only when some annotation was drawn.
    if (annotations.GetCount() > 0) device->Flush();
  }
}

void PdfDocument::DisplayPage(PdfOutputDevice* device, int32_t n, double hDPI, double vDPI, int32_t rotate,
                              bool useMediaBox, bool crop, bool printing, PdfAbortCheck abortCheck, void* abortData) {
  // Page numbers are 1-based, 1..GetPageCount(), and a document that is not ok draws nothing.
  if (!ok_ || n < 1 || n > GetPageCount()) return;
  PdfGlobalSettings* settings = PdfGlobalSettings::Current();
  if (settings && settings->IsOperatorTraceEnabled()) {
    std::printf("***** page %d *****\n", n);
    std::fflush(stdout);
  }
  catalog_->GetPage(n)->Display(device, hDPI, vDPI, rotate, useMediaBox, crop, printing, abortCheck, abortData);
}
