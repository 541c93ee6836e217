// Page display: a page of the document model drawn through the content interpreter. The page's display members
// live here, with the interpreter they run, so that the document model does not depend on this layer.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "engine/content/PdfAnnotation.h"
#include "engine/content/PdfContentInterpreter.h"
#include "engine/content/PdfOutputDevice.h"
#include "engine/document/PdfCatalog.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/document/PdfPage.h"

// Draws the whole page by handing DisplaySlice -1 for each of the four slice values; what those
// values select is decided in MakeDeviceBox.
void PdfPage::Display(PdfOutputDevice* device, double hDPI, double vDPI, int32_t rotate, bool useMediaBox, bool crop,
                      bool printing, PdfAbortCheck abortCheck, void* abortData) {
  DisplaySlice(device, hDPI, vDPI, rotate, useMediaBox, crop, -1, -1, -1, -1, printing, abortCheck, abortData);
}

void PdfPage::DisplaySlice(PdfOutputDevice* device, double hDPI, double vDPI, int32_t rotate, bool useMediaBox,
                           bool crop, int32_t sliceX, int32_t sliceY, int32_t sliceW, int32_t sliceH, bool printing,
                           PdfAbortCheck abortCheck, void* abortData) {
  // The device may decline the page, and then nothing runs: no box is made, nothing is traced and
  // nothing is flushed.
  if (!device->AcceptsPage(this, hDPI, vDPI, rotate, useMediaBox, crop, sliceX, sliceY, sliceW, sliceH, printing,
                           abortCheck, abortData)) {
    return;
  }
  // The caller's rotation is added to the page's own in 64 bits, so the sum cannot overflow, and
  // one step of 360 folds it back. For example, 270 plus a page Rotate of 180 gives 450, which
  // becomes 90.
  int64_t rotation = int64_t(rotate) + attrs_->GetRotate();
  if (rotation >= 360) {
    rotation -= 360;
  } else if (rotation < 0) {
    rotation += 360;
  }
  const int32_t pageRotation = static_cast<int32_t>(std::clamp<int64_t>(rotation, INT32_MIN, INT32_MAX));
  PdfRect box;
  // MakeDeviceBox fills the box and may change crop through its pointer. The value it leaves
  // decides below whether the interpreter is given the crop box.
  MakeDeviceBox(hDPI, vDPI, pageRotation, useMediaBox, device->IsTopDown(), sliceX, sliceY, sliceW, sliceH, &box,
                &crop);
  PdfGlobalSettings* settings = PdfGlobalSettings::Current();
  // Tracing prints the page's boxes and rotation before any content runs, then flushes stdout so
  // the output lines up with the operator trace.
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
  // With inherited resources present, they form the interpreter's base dictionary and the page's
  // own are pushed over them on the next line. Without them, the page's resources are the base and
  // nothing is pushed.
  PdfContentInterpreter interpreter(doc_, device, number_, inherited ? inherited : attrs_->GetResources(), hDPI,
                                    vDPI, &box, crop ? attrs_->GetCropBox() : nullptr, pageRotation, abortCheck,
                                    abortData);
  if (inherited) interpreter.PushResources(attrs_->GetResources());
  PdfValue contents;
  // A page with null contents runs no content but still flushes the device.
  contents_.Resolve(xref_, &contents, 0);
  if (contents.IsNull()) {
    device->Flush();
  } else {
    interpreter.RunPageContents(&contents);
  }
  if (!settings || settings->IsAnnotationDrawingEnabled()) {  // on unless the settings switch it off
    PdfAnnotationList annotations(doc_, &annots_);
    PdfValue form, need;
    // Form field appearances are generated only when the catalog's AcroForm resolves to a
    // dictionary whose NeedAppearances is the boolean true. A missing document, catalog or form,
    // or a non-boolean value, skips generation.
    if (doc_ && doc_->GetCatalog() && doc_->GetCatalog()->GetAcroForm()->Resolve(xref_, &form, 0)->IsDictionary() &&
        form.GetDictionary()->Lookup("NeedAppearances", &need, 0)->IsBool() && need.GetBool()) {
      annotations.GenerateFormFieldAppearances();
    }
    // Annotations are drawn after the page contents, through the same interpreter, so they share
    // its box and resource stack and land on top of the page. The device is flushed again only
    // when at least one annotation exists.
    for (int32_t i = 0; i < annotations.GetCount(); ++i) annotations.Get(i)->Draw(&interpreter, printing);
    if (annotations.GetCount() > 0) device->Flush();
  }
}

void PdfDocument::DisplayPage(PdfOutputDevice* device, int32_t n, double hDPI, double vDPI, int32_t rotate,
                              bool useMediaBox, bool crop, bool printing, PdfAbortCheck abortCheck, void* abortData) {
  // Page numbers are 1-based. A document that is not ok, or a number outside 1..GetPageCount(),
  // draws nothing and reports nothing.
  if (!ok_ || n < 1 || n > GetPageCount()) return;
  PdfGlobalSettings* settings = PdfGlobalSettings::Current();
  if (settings && settings->IsOperatorTraceEnabled()) {
    std::printf("***** page %d *****\n", n);
    std::fflush(stdout);
  }
  catalog_->GetPage(n)->Display(device, hDPI, vDPI, rotate, useMediaBox, crop, printing, abortCheck, abortData);
}
