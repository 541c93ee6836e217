/*
 * Reads a page's annotation dictionaries into PdfAnnotation objects and draws them.
 * PdfAnnotationList resolves the Annots array and builds one annotation per dictionary entry,
 * dropping those whose rectangle is unusable. The constructor reads the rectangle, flags, border
 * style and colour, appearance state and optional-content entry. It keeps the normal appearance as
 * an unresolved reference. Draw checks the flags and optional content against the printing or
 * viewing mode, resolves that reference on each call and passes it to the interpreter with the
 * rectangle. A border is passed only for links.
 */
#include "engine/content/PdfAnnotation.h"

#include <utility>

#include "engine/content/PdfContentInterpreter.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfDocument.h"
#include "engine/document/PdfOptionalContent.h"
#include "engine/document/ReportError.h"

namespace {

// The numbers of an array into out (non-numbers count as fallback).
std::vector<double> Numbers(const PdfArray* array, double fallback) {
  std::vector<double> out;
  const int32_t n = array->GetLength();
  // At most 64 entries are read, so a huge array costs no more than a short one.
  out.reserve(static_cast<size_t>(n < 64 ? n : 64));
  for (int32_t i = 0; i < n && i < 64; ++i) {
    PdfValue item;
    array->Get(i, &item);
    out.push_back(item.IsNumber() ? item.GetNumber() : fallback);
  }
  return out;
}

}  // namespace

// Each entry falls back to the defaults in the header when absent or of the wrong type; only a
// missing or malformed Rect makes the annotation unusable.
PdfAnnotation::PdfAnnotation(PdfDocument* document, PdfDictionary* dict, PdfRef ref) : document_(document), ref_(ref) {
  appearance_.InitNull();
  optionalContent_.InitNull();
  PdfValue v;
  if (dict->Lookup("Subtype", &v, 0)->IsName()) subtype_ = std::make_unique<ByteString>(v.GetName());

  // A Rect of any other length is rejected; a non-number entry inside a four-element Rect stays 0.
  if (dict->Lookup("Rect", &v, 0)->IsArray() && v.GetArray()->GetLength() == 4) {
    for (int32_t i = 0; i < 4; ++i) {
      PdfValue item;
      v.GetArray()->Get(i, &item);
      if (item.IsNumber()) rect_[i] = item.GetNumber();
    }
    // Corners are reordered so that index 0 and 1 hold the minima: [100 50 10 20] becomes [10 20
    // 100 50].
    if (rect_[0] > rect_[2]) std::swap(rect_[0], rect_[2]);
    if (rect_[1] > rect_[3]) std::swap(rect_[1], rect_[3]);
  } else {
    // ok_ false makes PdfAnnotationList discard this annotation.
    ReportError(1, -1, "annotation without a usable Rect");
    ok_ = false;
  }
  if (dict->Lookup("F", &v, 0)->IsInt()) flags_ = v.GetInt();

  PdfValue bs;
  // A BS dictionary wins over the older Border array; an unknown S name leaves the style solid.
  if (dict->Lookup("BS", &bs, 0)->IsDictionary()) {
    const PdfDictionary* style = bs.GetDictionary();
    if (style->Lookup("S", &v, 0)->IsName()) {
      if (v.IsName("D")) border_.type = PdfBorderStyleType::kDashed;
      if (v.IsName("B")) border_.type = PdfBorderStyleType::kBeveled;
      if (v.IsName("I")) border_.type = PdfBorderStyleType::kInset;
      if (v.IsName("U")) border_.type = PdfBorderStyleType::kUnderline;
    }
    if (style->Lookup("W", &v, 0)->IsNumber()) border_.width = v.GetNumber();
    if (style->Lookup("D", &v, 0)->IsArray()) border_.dash = Numbers(v.GetArray(), 1);
  } else if (dict->Lookup("Border", &v, 0)->IsArray() && v.GetArray()->GetLength() > 2) {
    const PdfArray* array = v.GetArray();
    PdfValue item;
    if (array->Get(2, &item)->IsNumber()) border_.width = item.GetNumber();
    if (array->GetLength() > 3) {
      if (array->Get(3, &item)->IsArray()) {
        border_.type = PdfBorderStyleType::kDashed;
        border_.dash = Numbers(item.GetArray(), 1);
      } else {
        border_.width = 0;
      }
    }
  }
  // Only a three-number colour is read; other lengths keep the default.
  if (dict->Lookup("C", &v, 0)->IsArray() && v.GetArray()->GetLength() == 3) {
    double* rgb[3] = {&border_.r, &border_.g, &border_.b};
    for (int32_t i = 0; i < 3; ++i) {
      PdfValue item;
      if (v.GetArray()->Get(i, &item)->IsNumber()) *rgb[i] = item.GetNumber();
    }
  }

  // The appearance state: AS, else the one state of a single-state normal appearance, else Off.
  PdfValue ap, normal;
  const bool haveAp = dict->Lookup("AP", &ap, 0)->IsDictionary();
  if (haveAp) ap.GetDictionary()->Lookup("N", &normal, 0);
  if (dict->Lookup("AS", &v, 0)->IsName()) {
    appearanceState_ = std::make_unique<ByteString>(v.GetName());
  } else if (normal.IsDictionary() && normal.GetDictionary()->GetLength() == 1) {
    appearanceState_ = std::make_unique<ByteString>(normal.GetDictionary()->KeyAt(0));
  } else {
    appearanceState_ = std::make_unique<ByteString>("Off");
  }
  // The normal appearance: the state's entry of a state dictionary, or N itself when it is a stream; only
  // references are kept, so that drawing fetches them afresh.
  if (haveAp) {
    PdfValue unresolved;
    if (normal.IsDictionary()) {
      if (normal.GetDictionary()->LookupUnresolved(appearanceState_->GetData(), &unresolved)->IsRef()) {
        appearance_ = std::move(unresolved);
      }
    } else if (ap.GetDictionary()->LookupUnresolved("N", &unresolved)->IsRef()) {
      appearance_ = std::move(unresolved);
    }
  }
  // OC is kept unresolved and evaluated at draw time against the document's optional-content
  // state.
  dict->LookupUnresolved("OC", &optionalContent_);
}

// Hidden is checked first, so a hidden annotation never draws even when it is printable.
void PdfAnnotation::Draw(PdfContentInterpreter* interpreter, bool printing) {
  if (flags_ & kFlagHidden) return;
  if (printing && !(flags_ & kFlagPrint)) return;
  if (!printing && (flags_ & kFlagNoView)) return;
  // The annotation is skipped only when evaluation succeeds and reports it invisible; a failed
  // evaluation draws it.
  if (!optionalContent_.IsNull() && document_ && document_->GetOptionalContent()) {
    bool visible = true;
    if (document_->GetOptionalContent()->EvaluateVisibility(&optionalContent_, &visible) && !visible) return;
  }
  // Only Link annotations pass their border style; the interpreter gets null for all others.
  const bool link = subtype_ && subtype_->CompareCString("Link") == 0;
  PdfValue appearance;
  // The stored reference is resolved on every draw; when no reference was kept, appearance stays
  // null.
  appearance_.Resolve(document_ ? document_->GetXref() : nullptr, &appearance, 0);
  interpreter->DrawAnnotation(&appearance, link ? &border_ : nullptr, rect_[0], rect_[1], rect_[2], rect_[3]);
}

PdfAnnotationList::PdfAnnotationList(PdfDocument* document, const PdfValue* annots) : document_(document) {
  PdfValue array;
  // Annots may be a reference to an array, so it is resolved before the type check.
  annots->Resolve(document ? document->GetXref() : nullptr, &array, 0);
  if (!array.IsArray()) return;
  const PdfArray* a = array.GetArray();
  const int32_t n = a->GetLength();
  // Entries past the cap are reported once and then ignored.
  if (n > kMaxAnnotations) ReportError(1, -1, "more than {0:d} annotations on a page", kMaxAnnotations);
  for (int32_t i = 0; i < n && i < kMaxAnnotations; ++i) {
    PdfValue unresolved, dict;
    a->GetUnresolved(i, &unresolved);
    // A direct dictionary has no reference, so it gets (-1, -1).
    const PdfRef ref = unresolved.IsRef() ? unresolved.GetRef() : PdfRef{-1, -1};
    unresolved.Resolve(document ? document->GetXref() : nullptr, &dict, 0);
    if (!dict.IsDictionary()) continue;
    auto annotation = std::make_unique<PdfAnnotation>(document, dict.GetDictionary(), ref);
    // Annotations without a usable Rect are dropped here, so every listed annotation has IsOk
    // true.
    if (annotation->IsOk()) annotations_.push_back(std::move(annotation));
  }
}
