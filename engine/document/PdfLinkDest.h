// PdfLinkDest: an explicit destination of a link or bookmark: the target page (by number or by reference)
// and how the view is placed on it.
#pragma once

#include <cstdint>

#include "base/CheckedAllocated.h"
#include "engine/document/PdfValue.h"

class PdfArray;

enum class PdfLinkDestKind : int32_t {
  kXyz = 0,
  kFit = 1,
  kFitH = 2,
  kFitV = 3,
  kFitR = 4,
  kFitB = 5,
  kFitBH = 6,
  kFitBV = 7,
};

class PdfLinkDest : public CheckedAllocated {
 public:
  // Reads a destination array ([page /Kind operands...]); IsOk tells whether it is usable.
  explicit PdfLinkDest(const PdfArray* array);

  bool IsOk() const { return ok_; }
  PdfLinkDestKind GetKind() const { return kind_; }
  // The page is given either by reference or by number.
  bool IsPageRef() const { return pageIsRef_; }
  // 1-based, when the array gave a page index.
  int32_t GetPageNumber() const { return pageNumber_; }
  PdfRef GetPageRef() const { return pageRef_; }
  double GetLeft() const { return left_; }
  double GetBottom() const { return bottom_; }
  double GetRight() const { return right_; }
  double GetTop() const { return top_; }
  double GetZoom() const { return zoom_; }
  // Whether the destination sets these (a null operand keeps the viewer's current value).
  bool ChangesLeft() const { return changeLeft_; }
  bool ChangesTop() const { return changeTop_; }
  bool ChangesZoom() const { return changeZoom_; }

 private:
  PdfLinkDestKind kind_ = PdfLinkDestKind::kFit;
  bool pageIsRef_ = false;
  int32_t pageNumber_ = 0;
  PdfRef pageRef_ = {-1, -1};
  double left_ = 0, bottom_ = 0, right_ = 0, top_ = 0, zoom_ = 0;
  bool changeLeft_ = false, changeTop_ = false, changeZoom_ = false;
  bool ok_ = false;
};
