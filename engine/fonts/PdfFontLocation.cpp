#include "engine/fonts/PdfFontLocation.h"

#include <memory>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/document/PdfSystemFontList.h"
#include "engine/fonts/FontFileIdentify.h"
#include "engine/fonts/PdfCidFont.h"
#include "engine/fonts/PdfSimpleFont.h"
#include "engine/fonts/PdfStandardFonts.h"

void* PdfFontLocation::operator new(size_t size) { return CheckedAlloc(static_cast<int32_t>(size)); }

void PdfFontLocation::operator delete(void* p) { CheckedFree(p); }

PdfFontLocation::PdfFontLocation(PdfFontLocationKind locationKind, PdfFontKind fontKind)
    : locationKind_(locationKind), fontKind_(fontKind) {}

PdfFontLocation::~PdfFontLocation() { delete path_; }

void PdfFontLocation::SetPath(ByteString* path) {
  delete path_;
  path_ = path;
}

PdfFontLocation* PdfFont::MakeExternalLocation(ByteString* path, bool cidFont) {
  std::unique_ptr<ByteString> owned(path);
  // Only TrueType programs serve both kinds of font: an 8-bit CFF program never serves a CID font.
  PdfFontKind kind = KindOfFileFormat(IdentifyFontFile(path->GetData()), false);
  if (kind == PdfFontKind::kUnknown) return nullptr;
  if (cidFont && kind == PdfFontKind::kTrueType) kind = PdfFontKind::kCidType2;
  if (IsCidFontKind(kind) != cidFont) return nullptr;
  PdfFontLocation* location = new PdfFontLocation(PdfFontLocationKind::kExternalFile, kind);
  location->SetPath(owned.release());
  return location;
}

PdfFontLocation* PdfFont::LocateFont(PdfXrefTable* xref, int32_t /*psMode*/) {
  if (kind_ == PdfFontKind::kType3) return nullptr;
  if (embeddedRef_.num >= 0) {
    PdfValue ref;
    PdfValue stream;
    ref.InitRef(embeddedRef_.num, embeddedRef_.gen);
    if (ref.Resolve(xref, &stream, 0)->IsStream()) {
      PdfFontLocation* location = new PdfFontLocation(PdfFontLocationKind::kEmbedded, kind_);
      location->SetEmbeddedRef(embeddedRef_);
      return location;
    }
  }
  PdfGlobalSettings* settings = PdfGlobalSettings::Current();
  if (settings == nullptr) return nullptr;
  bool cid = IsCidFont();
  if (name_ != nullptr) {
    if (std::unique_ptr<ByteString> path = settings->LocateFontFile(name_)) {
      if (PdfFontLocation* location = MakeExternalLocation(path.release(), cid)) return location;
    }
  }
  if (!cid) {
    const PdfStandardFontAlias* alias = static_cast<PdfSimpleFont*>(this)->GetStandardAlias();
    if (alias != nullptr) {
      ByteString standardName(alias->standardName);
      if (std::unique_ptr<ByteString> path = settings->LocateFontFile(&standardName)) {
        if (PdfFontLocation* location = MakeExternalLocation(path.release(), false)) return location;
      }
    }
  }
  if (name_ != nullptr) {
    int32_t systemKind = 0;
    int32_t fontNumber = 0;
    if (std::unique_ptr<ByteString> path = settings->LocateSystemFont(name_, &systemKind, &fontNumber)) {
      if (systemKind == kSystemFontTrueType || systemKind == kSystemFontTrueTypeCollection) {
        PdfFontLocation* location = new PdfFontLocation(PdfFontLocationKind::kExternalFile,
                                                        cid ? PdfFontKind::kCidType2 : PdfFontKind::kTrueType);
        location->SetPath(path.release());
        location->SetFontIndex(cid ? fontNumber : 0);
        return location;
      }
    }
  }
  if (cid) {
    const ByteString* collection = static_cast<PdfCidFont*>(this)->GetCollection();
    if (collection == nullptr) return nullptr;
    std::unique_ptr<ByteString> path = settings->LocateCollectionFontFile(collection);
    return path ? MakeExternalLocation(path.release(), true) : nullptr;
  }
  int32_t index = StandardFontSubstituteIndex(flags_);
  ByteString substituteName(kStandardFontSubstituteNames[index]);
  std::unique_ptr<ByteString> path = settings->LocateFontFile(&substituteName);
  if (!path) return nullptr;
  PdfFontLocation* location = MakeExternalLocation(path.release(), false);
  if (location != nullptr) location->SetSubstituteIndex(index);
  return location;
}
