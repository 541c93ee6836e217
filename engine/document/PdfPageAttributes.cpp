#include "engine/document/PdfPageAttributes.h"

#include <utility>

#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"

PdfPageAttributes::PdfPageAttributes(const PdfPageAttributes* parent, PdfDictionary* dict) {
  if (parent) {
    mediaBox_ = parent->mediaBox_;
    cropBox_ = parent->cropBox_;
    cropBoxGiven_ = parent->cropBoxGiven_;
    rotate_ = parent->rotate_;
    parent->resources_.Copy(&resources_);
    parent->inheritedResources_.Copy(&inheritedResources_);
    resourcesRef_ = parent->resourcesRef_;
  } else {
    mediaBox_ = PdfRect{0, 0, 612, 792};
    resources_.InitNull();
    inheritedResources_.InitNull();
  }
  ReadBox(dict, "MediaBox", &mediaBox_);
  if (ReadBox(dict, "CropBox", &cropBox_)) cropBoxGiven_ = true;
  if (!cropBoxGiven_) cropBox_ = mediaBox_;
  PdfValue rotate;
  dict->Lookup("Rotate", &rotate, 0);
  if (rotate.IsInt()) {
    // Into 0..359 (450 is 90, -90 is 270); angles that are not multiples of 90 stay as they are.
    int32_t r = rotate.GetInt() % 360;
    rotate_ = r < 0 ? r + 360 : r;
  }
  PdfValue unresolved;
  dict->LookupUnresolved("Resources", &unresolved);
  const PdfRef ref = unresolved.IsRef() ? unresolved.GetRef() : PdfRef{-1, -1};
  PdfValue resources;
  dict->Lookup("Resources", &resources, 0);
  if (resources.IsDictionary()) {
    const bool sameObject = ref.num >= 0 && ref.num == resourcesRef_.num && ref.gen == resourcesRef_.gen;
    if (resources_.IsDictionary() && !sameObject) inheritedResources_ = std::move(resources_);
    resources_ = std::move(resources);
    resourcesRef_ = ref;
  }
}

PdfPageAttributes::PdfPageAttributes() : mediaBox_{0, 0, 50, 50}, cropBox_{0, 0, 50, 50} {
  resources_.InitNull();
  inheritedResources_.InitNull();
}

bool PdfPageAttributes::ReadBox(PdfDictionary* dict, const char* key, PdfRect* box) {
  PdfValue array;
  dict->Lookup(key, &array, 0);
  if (!array.IsArray() || array.GetArray()->GetLength() != 4) return false;
  double v[4];
  for (int32_t i = 0; i < 4; ++i) {
    PdfValue item;
    array.GetArray()->Get(i, &item);
    if (!item.IsNumber()) return false;
    v[i] = item.GetNumber();
  }
  // A box without area cannot show a page: it counts as absent, so the inherited or default box stays.
  if (!(v[0] != v[2] && v[1] != v[3])) return false;
  box->x1 = v[0] <= v[2] ? v[0] : v[2];
  box->x2 = v[0] <= v[2] ? v[2] : v[0];
  box->y1 = v[1] <= v[3] ? v[1] : v[3];
  box->y2 = v[1] <= v[3] ? v[3] : v[1];
  return true;
}

namespace {

// Brings v into [low, high]; a value that does not compare (not a number) counts as below.
double Clamp(double v, double low, double high) {
  if (!(v >= low)) return low;
  return v > high ? high : v;
}

}  // namespace

void PdfPageAttributes::ClipBoxes() {
  cropBox_.x1 = Clamp(cropBox_.x1, mediaBox_.x1, mediaBox_.x2);
  cropBox_.x2 = Clamp(cropBox_.x2, mediaBox_.x1, mediaBox_.x2);
  cropBox_.y1 = Clamp(cropBox_.y1, mediaBox_.y1, mediaBox_.y2);
  cropBox_.y2 = Clamp(cropBox_.y2, mediaBox_.y1, mediaBox_.y2);
  // A crop box wholly outside the media box leaves nothing to show: the page is shown uncropped instead.
  if (!(cropBox_.x1 < cropBox_.x2 && cropBox_.y1 < cropBox_.y2)) cropBox_ = mediaBox_;
}

PdfDictionary* PdfPageAttributes::GetResources() const {
  return resources_.IsDictionary() ? resources_.GetDictionary() : nullptr;
}

PdfDictionary* PdfPageAttributes::GetInheritedResources() const {
  return inheritedResources_.IsDictionary() ? inheritedResources_.GetDictionary() : nullptr;
}
