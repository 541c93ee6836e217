// PdfPage: one page of a document: its attributes (boxes, rotation, resources, inherited down the page tree),
// its annotations and its contents, and the display of the page on an output device.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/document/PdfPageAttributes.h"
#include "engine/document/PdfRect.h"
#include "engine/document/PdfValue.h"

class PdfDictionary;
class PdfDocument;
class PdfOutputDevice;

// The interpreter's abort callback (declared the same way beside the output device): non-zero stops the page.
typedef int (*PdfAbortCheck)(void* data);

class PdfPage {
 public:
  // A page from its dictionary; it takes the attributes over and clips the crop box to the media box. A page
  // whose Annots or Contents entry has the wrong kind is not ok.
  PdfPage(PdfDocument* doc, int32_t number, PdfDictionary* dict, std::unique_ptr<PdfPageAttributes> attrs);
  // A placeholder page: blank, 50 by 50 points, no contents, no annotations.
  PdfPage(PdfDocument* doc, int32_t number);
  ~PdfPage() = default;
  PdfPage(const PdfPage&) = delete;
  PdfPage& operator=(const PdfPage&) = delete;

  bool IsOk() const { return ok_; }
  const PdfPageAttributes* GetAttributes() const { return attrs_.get(); }
  int32_t GetNumber() const { return number_; }
  PdfDocument* GetDocument() const { return doc_; }
  PdfXrefTable* GetXref() const { return xref_; }
  // Unresolved: kNull, an array or a reference.
  const PdfValue* GetAnnots() const { return &annots_; }
  const PdfValue* GetContents() const { return &contents_; }

  // Draws the page on the device: DisplaySlice without a slice. Display runs the content interpreter, so it is
  // built with it (engine/content/PdfPageDisplay.cpp), above this layer.
  void Display(PdfOutputDevice* device, double hDPI, double vDPI, int32_t rotate, bool useMediaBox, bool crop,
               bool printing, PdfAbortCheck abortCheck, void* abortData);
  // Draws the part (sliceX, sliceY, sliceW, sliceH) in device pixels of the page, rotated by rotate degrees
  // on top of the page's own rotation. Completed with the content interpreter.
  void DisplaySlice(PdfOutputDevice* device, double hDPI, double vDPI, int32_t rotate, bool useMediaBox, bool crop,
                    int32_t sliceX, int32_t sliceY, int32_t sliceW, int32_t sliceH, bool printing,
                    PdfAbortCheck abortCheck, void* abortData);

  // The rectangle of the page, in default user space, that the device draws: the media or crop box, or the
  // part of it under a slice (sliceW or sliceH negative means none). Without a slice and with the crop box,
  // *crop is cleared since the box itself then crops.
  void MakeDeviceBox(double hDPI, double vDPI, int32_t rotate, bool useMediaBox, bool topDown, int32_t sliceX,
                     int32_t sliceY, int32_t sliceW, int32_t sliceH, PdfRect* box, bool* crop) const;

 private:
  PdfDocument* doc_;
  PdfXrefTable* xref_;
  int32_t number_;
  std::unique_ptr<PdfPageAttributes> attrs_;
  PdfValue annots_;
  PdfValue contents_;
  bool ok_ = true;
};
