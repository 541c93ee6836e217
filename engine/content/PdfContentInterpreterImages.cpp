// Images: the checks of an image XObject's or inline image's dictionary, its colour map and its mask
// (stencil, colour key, explicit one-bit mask or soft mask), and the device call that draws it. The samples
// themselves are read by the device.
#include <algorithm>
#include <memory>

#include "engine/content/PdfColorSpace.h"
#include "engine/content/PdfContentInterpreter.h"
#include "engine/content/PdfGraphicsState.h"
#include "engine/content/PdfImageSampleMap.h"
#include "engine/content/PdfPath.h"
#include "engine/content/PdfResourceScope.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfStream.h"
#include "engine/document/ReportError.h"
#include "engine/streams/PdfJpxDecoder.h"

namespace {

constexpr int32_t kErrSyntax = 1;
// Each image advances the operator count, towards the device's periodic flush, by its pixels up to this.
constexpr int64_t kMaxImageOperatorCount = 1000;

// An image dictionary entry under its inline abbreviation or, when that is absent, its full name. A dictionary
// holding both is read by the abbreviation, as the current PDF standard settles it.
PdfValue* LookupImageEntry(const PdfDictionary* dict, const char* name, const char* abbreviation, PdfValue* out) {
  if (dict->Lookup(abbreviation, out, 0)->IsNull()) dict->Lookup(name, out, 0);
  return out;
}

// Width and Height: integers of at least 1.
bool ReadImageSize(const PdfDictionary* dict, int* width, int* height) {
  PdfValue w, h;
  if (!LookupImageEntry(dict, "Width", "W", &w)->IsInt() || !LookupImageEntry(dict, "Height", "H", &h)->IsInt() ||
      w.GetInt() < 1 || h.GetInt() < 1) {
    return false;
  }
  *width = w.GetInt();
  *height = h.GetInt();
  return true;
}

// The invert flag of a stencil mask from its Decode entry: an array starting with the number 1 inverts, any
// other array or no entry does not; false when the entry is something else.
bool ReadMaskInvert(const PdfDictionary* dict, bool* invert) {
  PdfValue decode;
  LookupImageEntry(dict, "Decode", "D", &decode);
  *invert = false;
  if (decode.IsNull()) return true;
  if (!decode.IsArray()) return false;
  PdfValue first;
  decode.GetArray()->Get(0, &first);
  *invert = first.IsNumber() && first.GetNumber() == 1;
  return true;
}

// A colour space entry: a name is first looked up among the resources; null when it does not build.
PdfColorSpace* ParseImageColorSpace(const PdfResourceScope* resources, PdfValue* entry) {
  if (entry->IsName()) {
    PdfValue named;
    resources->LookupColorSpace(entry->GetName(), &named);
    if (!named.IsNull()) *entry = std::move(named);
  }
  return PdfColorSpace::Parse(entry, 0);
}

// The colour key of a Mask array: one [low, high] pair per component, each value a sample the image can hold
// and high not below low. False (no colour key) when a pair fails or there are fewer pairs than components.
bool ReadColorKey(const PdfArray* array, int componentCount, int bits, int keys[2 * kPdfMaxColorComponents]) {
  const int pairs = std::min(array->GetLength() / 2, kPdfMaxColorComponents);
  if (pairs < componentCount) return false;
  const int64_t max = (int64_t{1} << bits) - 1;
  for (int i = 0; i < 2 * pairs; ++i) {
    PdfValue v;
    array->Get(i, &v);
    if (!v.IsInt() || v.GetInt() < 0 || v.GetInt() > max) return false;
    keys[i] = v.GetInt();
    if ((i & 1) && keys[i] < keys[i - 1]) return false;
  }
  return true;
}

}  // namespace

void PdfContentInterpreter::DrawImageXObject(const PdfValue* ref, PdfStream* str, bool inlineImage) {
  PdfValue* deviceRef = const_cast<PdfValue*>(ref);
  const PdfDictionary* dict = str->GetDictionary();
  int width = 0, height = 0;
  if (!dict || !ReadImageSize(dict, &width, &height)) {
    ReportError(kErrSyntax, Position(), "image without a usable width and height");
    return;
  }
  int bits = 0;
  PdfStreamColorMode mode = PdfStreamColorMode::kNone;
  str->GetImageParameters(&bits, &mode);

  PdfValue entry;
  LookupImageEntry(dict, "ImageMask", "IM", &entry);
  if (!entry.IsNull() && !entry.IsBool()) {
    ReportError(kErrSyntax, Position(), "bad ImageMask entry");
    return;
  }
  const bool imageMask = entry.IsBool() && entry.GetBool();
  if (bits == 0) {
    if (LookupImageEntry(dict, "BitsPerComponent", "BPC", &entry)->IsInt()) {
      bits = entry.GetInt();
    } else if (imageMask) {
      bits = 1;
    } else {
      ReportError(kErrSyntax, Position(), "image without BitsPerComponent");
      return;
    }
  }

  const int64_t pixels = int64_t{width} * height;
  if (imageMask) {
    bool invert = false;
    if (bits != 1 || !ReadMaskInvert(dict, &invert)) {
      ReportError(kErrSyntax, Position(), "bad stencil mask");
      return;
    }
    if (!contentVisible_) {
      PdfOutputDevice::ReadImageData(str, width, height, 1, nullptr, nullptr);
    } else if (IsPatternColorSpace(state_->fillColorSpace)) {
      FillImageMaskWithPattern(deviceRef, str, width, height, invert, inlineImage);
    } else {
      device_->DrawImageMask(state_, deviceRef, str, width, height, invert, inlineImage);
    }
    operatorCount_ += static_cast<int32_t>(std::min(pixels, kMaxImageOperatorCount));
    return;
  }

  // The colour space, and the map of samples to colours.
  std::unique_ptr<PdfColorSpace> space;
  if (LookupImageEntry(dict, "ColorSpace", "CS", &entry)->IsNull()) {
    switch (mode) {
      case PdfStreamColorMode::kDeviceGray:
        space = std::make_unique<PdfDeviceGrayColorSpace>();
        break;
      case PdfStreamColorMode::kDeviceRgb:
        space = std::make_unique<PdfDeviceRgbColorSpace>();
        break;
      case PdfStreamColorMode::kDeviceCmyk:
        space = std::make_unique<PdfDeviceCmykColorSpace>();
        break;
      default:
        break;
    }
  } else {
    space.reset(ParseImageColorSpace(resources_, &entry));
  }
  if (!space) {
    ReportError(kErrSyntax, Position(), "image without a usable colour space");
    return;
  }
  PdfValue decode;
  LookupImageEntry(dict, "Decode", "D", &decode);
  auto colorMap = std::make_unique<PdfImageSampleMap>(bits, &decode, space.release());
  if (!colorMap->ok) {
    ReportError(kErrSyntax, Position(), "image colours cannot be mapped");
    return;
  }
  // JPEG 2000 data may carry more components than the colour space describes (an alpha channel after the
  // colours): only the described ones are read.
  if (auto* jpx = dynamic_cast<PdfJpxDecoder*>(str)) jpx->SetComponentLimit(colorMap->componentCount);

  // The mask: SMask comes before Mask.
  std::unique_ptr<PdfImageSampleMap> softMaskMap;
  PdfValue softMask, mask;
  PdfStream* maskStream = nullptr;
  int maskWidth = 0, maskHeight = 0;
  bool maskInvert = false;
  int colorKey[2 * kPdfMaxColorComponents];
  bool haveColorKey = false;
  if (dict->Lookup("SMask", &softMask, 0)->IsStream()) {
    const PdfDictionary* maskDict = softMask.GetStream()->GetDictionary();
    PdfValue maskBits, maskSpaceEntry, maskDecode;
    if (inlineImage || !maskDict || !ReadImageSize(maskDict, &maskWidth, &maskHeight) ||
        !LookupImageEntry(maskDict, "BitsPerComponent", "BPC", &maskBits)->IsInt() ||
        LookupImageEntry(maskDict, "ColorSpace", "CS", &maskSpaceEntry)->IsNull()) {
      ReportError(kErrSyntax, Position(), "bad soft mask of an image");
      return;
    }
    std::unique_ptr<PdfColorSpace> maskSpace(ParseImageColorSpace(resources_, &maskSpaceEntry));
    if (!maskSpace || maskSpace->Mode() != PdfColorSpaceMode::kDeviceGray) {
      ReportError(kErrSyntax, Position(), "soft mask of an image is not in DeviceGray");
      return;
    }
    LookupImageEntry(maskDict, "Decode", "D", &maskDecode);
    softMaskMap = std::make_unique<PdfImageSampleMap>(maskBits.GetInt(), &maskDecode, maskSpace.release());
    if (!softMaskMap->ok) {
      ReportError(kErrSyntax, Position(), "soft mask samples cannot be mapped");
      return;
    }
    maskStream = softMask.GetStream();
  } else if (dict->Lookup("Mask", &mask, 0)->IsArray()) {
    haveColorKey = ReadColorKey(mask.GetArray(), colorMap->componentCount, bits, colorKey);
  } else if (mask.IsStream()) {
    const PdfDictionary* maskDict = mask.GetStream()->GetDictionary();
    PdfValue maskFlag;
    if (inlineImage || !maskDict || !ReadImageSize(maskDict, &maskWidth, &maskHeight) ||
        !(LookupImageEntry(maskDict, "ImageMask", "IM", &maskFlag)->IsBool() && maskFlag.GetBool()) ||
        !ReadMaskInvert(maskDict, &maskInvert)) {
      ReportError(kErrSyntax, Position(), "bad stencil mask of an image");
      return;
    }
    maskStream = mask.GetStream();
  }

  // A Type 3 glyph that is a shape has no colours to show: its images paint nothing (its image masks mark it).
  if (!contentVisible_ || type3ShapeOnly_) {
    PdfOutputDevice::ReadImageData(str, width, height, int64_t{colorMap->componentCount} * bits, nullptr, nullptr);
  } else if (softMaskMap) {
    device_->DrawSoftMaskedImage(state_, deviceRef, str, width, height, colorMap.get(), maskStream, maskWidth,
                                 maskHeight, softMaskMap.get());
  } else if (maskStream) {
    device_->DrawMaskedImage(state_, deviceRef, str, width, height, colorMap.get(), maskStream, maskWidth, maskHeight,
                             maskInvert);
  } else {
    device_->DrawImage(state_, deviceRef, str, width, height, colorMap.get(), haveColorKey ? colorKey : nullptr,
                       inlineImage);
  }
  operatorCount_ += static_cast<int32_t>(std::min(pixels, kMaxImageOperatorCount));
}

void PdfContentInterpreter::FillImageMaskWithPattern(PdfValue* ref, PdfStream* str, int width, int height,
                                                     bool invert, bool inlineImage) {
  SaveState();
  device_->SetSoftMaskFromImageMask(state_, ref, str, width, height, invert, inlineImage);
  state_->ClearPath();
  PdfPath* path = state_->path;
  path->MoveTo(0, 0);
  path->LineTo(1, 0);
  path->LineTo(1, 1);
  path->LineTo(0, 1);
  path->Close();
  FillPathWithPattern(true);
  state_->ClearPath();
  RestoreState();
}
