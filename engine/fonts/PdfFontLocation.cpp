/*
 * Decides where a font's program comes from and returns a heap PdfFontLocation that the caller
 * owns. LocateFont tries several sources in order. The first is an embedded reference that
 * resolves to a stream. Next come a configured file for the font's own name and, for simple fonts,
 * the file of its standard-font alias. Then it tries an installed TrueType system font of that
 * name. Last, CID fonts try a configured file for their collection and then an installed
 * substitute family, while simple fonts take the standard substitute picked by GetSubstituteIndex.
 * MakeExternalLocation checks each found file's format against the font kind; a rejected file lets
 * the search go on to the next source.
 */
#include "engine/fonts/PdfFontLocation.h"

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/document/PdfSystemFontList.h"
#include "engine/fonts/FontFileIdentify.h"
#include "engine/fonts/PdfCidFont.h"
#include "engine/fonts/PdfSimpleFont.h"
#include "engine/fonts/PdfStandardFonts.h"
#include "engine/fonts/PdfToUnicodeMap.h"

// Allocation goes through CheckedAlloc with the size narrowed to int32_t; operator delete below
// returns the memory through CheckedFree.
void* PdfFontLocation::operator new(size_t size) { return CheckedAlloc(static_cast<int32_t>(size)); }

void PdfFontLocation::operator delete(void* p) { CheckedFree(p); }

PdfFontLocation::PdfFontLocation(PdfFontLocationKind locationKind, PdfFontKind fontKind)
    : locationKind_(locationKind), fontKind_(fontKind) {}

// Only path_ is owned; an embedded location has none, and deleting null does nothing.
PdfFontLocation::~PdfFontLocation() { delete path_; }

void PdfFontLocation::SetPath(ByteString* path) {
  delete path_;
  path_ = path;
}

// The path is owned on every outcome: the unique_ptr deletes it on each null return, and release
// hands it to the location. For example, a Type 1 file offered for a CID font gives kType1, which
// is not a CID kind, so it is rejected.
PdfFontLocation* PdfFont::MakeExternalLocation(ByteString* path, bool cidFont) {
  std::unique_ptr<ByteString> owned(path);
  // Only TrueType programs serve both kinds of font: an 8-bit CFF program never serves a CID font.
  PdfFontKind kind = KindOfFileFormat(IdentifyFontFile(path->GetData()), false);
  if (kind == PdfFontKind::kUnknown) return nullptr;
  // Only a TrueType program is re-kinded. With cidFont true it becomes kCidType2 and so passes the
  // check below, while any other kind must already match cidFont.
  if (cidFont && kind == PdfFontKind::kTrueType) kind = PdfFontKind::kCidType2;
  if (IsCidFontKind(kind) != cidFont) return nullptr;
  PdfFontLocation* location = new PdfFontLocation(PdfFontLocationKind::kExternalFile, kind);
  location->SetPath(owned.release());
  return location;
}

namespace {

// Whether name holds one of words, compared without regard to case.
bool NameHasWord(const ByteString* name, std::initializer_list<const char*> words) {
  if (name == nullptr) return false;
  const char* data = name->GetData();
  const size_t n = static_cast<size_t>(name->GetLength());
  for (const char* word : words) {
    const size_t w = std::strlen(word);
    // A plain substring scan at every start position, so words inside longer names count:
    // "Helvetica-BoldOblique" matches "Bold" and "Oblique", and "SEMIBOLD" matches "Bold" because
    // case is ignored.
    for (size_t i = 0; i + w <= n; ++i) {
      size_t k = 0;
      while (k < w && std::tolower(static_cast<unsigned char>(data[i + k])) ==
                          std::tolower(static_cast<unsigned char>(word[k]))) {
        ++k;
      }
      if (k == w) return true;
    }
  }
  return false;
}

// Installed TrueType families that stand in for CID fonts nobody embedded or configured, by substitute family
// (fixed pitch, sans serif, serif); the raster device maps CIDs to their glyphs through the Unicode text.
const char* const kCidSubstituteFamilies[3][2] = {
    {"LiberationMono", "DejaVuSansMono"}, {"LiberationSans", "DejaVuSans"}, {"LiberationSerif", "DejaVuSerif"}};
// Appended to a family by index % 4, while index / 4 picks the row. For example, index 6 gives row
// 1 and style "-Bold", so "LiberationSans-Bold" is tried first.
const char* const kCidSubstituteStyles[4] = {"", "-Italic", "-Bold", "-BoldItalic"};
// Tried without a style suffix, and before the style-based families, when HasCjkText holds.
const char* const kCjkSubstituteFamilies[2] = {"DroidSansFallback", "WenQuanYiZenHei"};

// Whether the font's text is mostly ideographs or hangul, by the first values of its to-Unicode map.
bool HasCjkText(PdfCidFont* font) {
  PdfToUnicodeMap* map = font->GetToUnicodeMap();
  if (map == nullptr) return false;
  int32_t cjk = 0, other = 0;
  uint32_t values[PdfToUnicodeMap::kMaxValues];
  const int32_t n = map->GetTableLength() < 4096 ? map->GetTableLength() : 4096;
  for (int32_t code = 0; code < n && cjk + other < 64; ++code) {
    if (map->Lookup(static_cast<uint32_t>(code), values, PdfToUnicodeMap::kMaxValues) <= 0) continue;
    const uint32_t u = values[0];
    const bool wide = (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) ||
                      (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF) || (u >= 0x20000 && u <= 0x3FFFF);
    ++(wide ? cjk : other);
  }
  // Released once sampling ends; the early null return has nothing to release.
  map->Release();
  return cjk > other;
}

}  // namespace

// Only called for CID fonts, which the cast to PdfCidFont needs. tryName accepts only TrueType
// files or collections and keeps the face number found in a collection. If no family is installed
// the result is null.
PdfFontLocation* PdfFont::LocateCidSubstitute(PdfGlobalSettings* settings) {
  auto tryName = [settings](const std::string& name) -> PdfFontLocation* {
    ByteString fontName(name.c_str());
    int32_t systemKind = 0;
    int32_t fontNumber = 0;
    std::unique_ptr<ByteString> path = settings->LocateSystemFont(&fontName, &systemKind, &fontNumber);
    if (!path || (systemKind != kSystemFontTrueType && systemKind != kSystemFontTrueTypeCollection)) return nullptr;
    PdfFontLocation* location = new PdfFontLocation(PdfFontLocationKind::kExternalFile, PdfFontKind::kCidType2);
    location->SetPath(path.release());
    location->SetFontIndex(fontNumber);
    return location;
  };
  if (HasCjkText(static_cast<PdfCidFont*>(this))) {
    for (const char* family : kCjkSubstituteFamilies) {
      if (PdfFontLocation* location = tryName(family)) return location;
    }
  }
  const int32_t index = GetSubstituteIndex();
  for (const char* family : kCidSubstituteFamilies[index / 4]) {
    if (PdfFontLocation* location = tryName(std::string(family) + kCidSubstituteStyles[index % 4])) return location;
  }
  return nullptr;
}

// Starts from the descriptor flags_ and ORs in extra bits when the weight is 600 or more or the
// name carries the listed words. A weight of 700 or a name like "Arial,BoldItalic" therefore sets
// both bits before StandardFontSubstituteIndex maps the flags to a table index.
int32_t PdfFont::GetSubstituteIndex() const {
  int32_t flags = flags_;
  if (weight_ >= 600 || NameHasWord(name_, {"Bold", "Black", "Demi", "Heavy"})) flags |= 0x40000;
  if (NameHasWord(name_, {"Italic", "Oblique"})) flags |= 0x40;
  return StandardFontSubstituteIndex(flags);
}

PdfFontLocation* PdfFont::LocateFont(PdfXrefTable* xref, int32_t /*psMode*/) {
  // Type 3 glyphs are drawn by procedures in the document, so there is no program to find.
  if (kind_ == PdfFontKind::kType3) return nullptr;
  // A recorded reference counts only if it resolves to a stream. The resolved stream is dropped
  // and only the reference is kept, and a dangling reference falls through to the search on disk.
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
  // Without current settings nothing on disk can be found, so only the embedded case above can
  // succeed.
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
  // Only TrueType files or collections are taken. The face number is kept for CID fonts, while
  // simple fonts use face 0.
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
  // A CID font never reaches the standard substitutes; it ends with LocateCidSubstitute's result,
  // which may be null.
  if (cid) {
    const ByteString* collection = static_cast<PdfCidFont*>(this)->GetCollection();
    std::unique_ptr<ByteString> path = collection ? settings->LocateCollectionFontFile(collection) : nullptr;
    if (path) {
      if (PdfFontLocation* location = MakeExternalLocation(path.release(), true)) return location;
    }
    return LocateCidSubstitute(settings);
  }
  // Substitute index -1 marks every other location; setting it here lets the caller tell a
  // standard substitute from a font's own file.
  int32_t index = GetSubstituteIndex();
  ByteString substituteName(kStandardFontSubstituteNames[index]);
  std::unique_ptr<ByteString> path = settings->LocateFontFile(&substituteName);
  if (!path) return nullptr;
  PdfFontLocation* location = MakeExternalLocation(path.release(), false);
  if (location != nullptr) location->SetSubstituteIndex(index);
  return location;
}
