/*
 * Builds and searches the list of installed TrueType faces. ScanInstalledFonts turns each face the
 * platform reports into a record through MakeFontInfo, which turns style words at the end of the
 * entry name into bold and italic flags and drops separators. Find normalizes a document's font
 * name in a similar way, then looks the family up through Search, falling back to less styled
 * faces. The list holds its records as untyped pointers and deletes them in Clear.
 */
#include "engine/document/PdfSystemFontList.h"

#include <cstring>
#include <new>
#include <utility>

#include "base/CheckedAlloc.h"
#include "platform/SystemFonts.h"

namespace {

// True when the first n bytes of s end with suffix (compared case-sensitively).
bool EndsWith(const char* s, int32_t n, const char* suffix) {
  // n < m is refused first, so s + n - m never points before s; with n = 9 for "ArialBold" and
  // suffix "Bold", bytes 5 to 8 are compared.
  int32_t m = static_cast<int32_t>(std::strlen(suffix));
  return n >= m && std::memcmp(s + n - m, suffix, static_cast<size_t>(m)) == 0;
}

// Strips suffix from the first *n bytes of s when more than minLength bytes are there and they end with it.
bool StripSuffix(const char* s, int32_t* n, int32_t minLength, const char* suffix) {
  // Every caller passes the suffix's own length as minLength, so the strict > keeps at least one
  // byte of family: a name that is only "Bold" is not cut to nothing. Only *n shrinks; the bytes
  // of s are not changed.
  if (*n > minLength && EndsWith(s, *n, suffix)) {
    *n -= static_cast<int32_t>(std::strlen(suffix));
    return true;
  }
  return false;
}

bool IsNameSeparator(char c) { return c == ' ' || c == ',' || c == '-'; }

std::unique_ptr<ByteString> WithoutSeparators(const char* s, int32_t n) {
  std::unique_ptr<ByteString> out(new ByteString());
  for (int32_t i = 0; i < n; ++i) {
    if (!IsNameSeparator(s[i])) out->AppendChar(s[i]);
  }
  return out;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const ByteString* a, const ByteString* b) {
  if (a->GetLength() != b->GetLength()) return false;
  for (int32_t i = 0; i < a->GetLength(); ++i) {
    if (AsciiLower(a->GetChar(i)) != AsciiLower(b->GetChar(i))) return false;
  }
  return true;
}

// Only the last four bytes are tested, ignoring ASCII case: "arial.TTC" counts as a collection,
// while "x.ttc.bak" does not.
bool HasCollectionExtension(const char* path) {
  size_t n = std::strlen(path);
  if (n < 4) return false;
  const char* ext = path + n - 4;
  return ext[0] == '.' && AsciiLower(ext[1]) == 't' && AsciiLower(ext[2]) == 't' && AsciiLower(ext[3]) == 'c';
}

}  // namespace

// ---- PdfSystemFontInfo ------------------------------------------------------------------------------------

PdfSystemFontInfo::PdfSystemFontInfo(std::unique_ptr<ByteString> name, bool bold, bool italic,
                                     std::unique_ptr<ByteString> path, int32_t kind, int32_t fontNumber)
    : name_(std::move(name)), bold_(bold), italic_(italic), path_(std::move(path)), kind_(kind),
      fontNumber_(fontNumber) {}

// Records are allocated through CheckedAlloc, so deleting one must go through the matching
// operator delete below.
void* PdfSystemFontInfo::operator new(size_t size) { return CheckedAlloc(static_cast<int32_t>(size)); }

void PdfSystemFontInfo::operator delete(void* p) { CheckedFree(p); }

bool PdfSystemFontInfo::Matches(const ByteString* name, bool bold, bool italic) const {
  return bold_ == bold && italic_ == italic && EqualIgnoringCase(name_.get(), name);
}

// ---- PdfSystemFontList ------------------------------------------------------------------------------------

PdfSystemFontList::PdfSystemFontList() = default;

PdfSystemFontList::~PdfSystemFontList() { Clear(); }

void* PdfSystemFontList::operator new(size_t size) { return CheckedAlloc(static_cast<int32_t>(size)); }

void PdfSystemFontList::operator delete(void* p) { CheckedFree(p); }

void PdfSystemFontList::Clear() {
  while (fonts_.GetCount() > 0) {
    // The list stores untyped pointers; the cast to the record type is what makes delete run the
    // record's destructor and its CheckedFree operator delete.
    delete static_cast<PdfSystemFontInfo*>(fonts_.RemoveAt(fonts_.GetCount() - 1));
  }
}

void PdfSystemFontList::Append(std::unique_ptr<PdfSystemFontInfo> info) {
  // Ownership is released only after Append returns, so if Append throws, the unique_ptr still
  // deletes the record.
  fonts_.Append(info.get());
  info.release();
}

void PdfSystemFontList::ScanInstalledFonts() {
  // Clearing first makes a rescan replace the records rather than add duplicates.
  Clear();
  const std::vector<platform::InstalledFontFace>* faces = nullptr;
  try {
    faces = &platform::InstalledFontFaces();
  } catch (const std::bad_alloc&) {
    throw AllocException();
  }
  for (const platform::InstalledFontFace& face : *faces) {
    Append(MakeFontInfo(face.name.c_str(), face.faceIndex, face.path.c_str()));
  }
}

std::unique_ptr<PdfSystemFontInfo> PdfSystemFontList::MakeFontInfo(const char* entryName, int32_t fontNumber,
                                                                   const char* path) {
  size_t length = std::strlen(entryName);
  // A length beyond INT32_MAX is clamped so the int32_t count used by StripSuffix cannot wrap
  // negative.
  int32_t n = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
  bool bold = false;
  bool italic = false;
  // Suffixes are taken from the end in a fixed order. "Arial Bold Italic (TrueType)" loses "
  // (TrueType)", then " Italic", then " Bold", leaving "Arial" with both flags. "Arial Italic Bold
  // (TrueType)" instead gives bold only, with the family "ArialItalic".
  StripSuffix(entryName, &n, 11, " (TrueType)");
  if (StripSuffix(entryName, &n, 7, " Italic")) italic = true;
  if (StripSuffix(entryName, &n, 5, " Bold")) bold = true;
  StripSuffix(entryName, &n, 8, " Regular");
  int32_t kind = HasCollectionExtension(path) ? kSystemFontTrueTypeCollection : kSystemFontTrueType;
  // Separators go after the suffix tests, which rely on the spaces: "Times New Roman" is stored as
  // "TimesNewRoman".
  std::unique_ptr<ByteString> name = WithoutSeparators(entryName, n);
  std::unique_ptr<ByteString> file(new ByteString(path));
  return std::unique_ptr<PdfSystemFontInfo>(
      new PdfSystemFontInfo(std::move(name), bold, italic, std::move(file), kind, fontNumber));
}

const PdfSystemFontInfo* PdfSystemFontList::Search(const ByteString* name, bool bold, bool italic) const {
  for (int32_t i = 0; i < fonts_.GetCount(); ++i) {
    const PdfSystemFontInfo* info = Get(i);
    if (info->Matches(name, bold, italic)) return info;
  }
  return nullptr;
}

const PdfSystemFontInfo* PdfSystemFontList::Find(const ByteString* fontName) const {
  // Separators are removed before the suffix tests. "Arial,BoldItalic" becomes "ArialBoldItalic",
  // then loses "Italic" and "Bold" and leaves family "Arial". "TimesNewRomanPS-BoldMT" loses "MT",
  // "Bold" and "PS" in turn and leaves "TimesNewRoman" with bold set.
  std::unique_ptr<ByteString> cleaned = WithoutSeparators(fontName->GetData(), fontName->GetLength());
  const char* s = cleaned->GetData();
  int32_t n = cleaned->GetLength();
  bool bold = false;
  bool italic = false;
  // Each test works on what the tests before it left.
  StripSuffix(s, &n, 2, "MT");
  StripSuffix(s, &n, 7, "Regular");
  if (StripSuffix(s, &n, 6, "Italic")) italic = true;
  if (StripSuffix(s, &n, 4, "Bold")) bold = true;
  StripSuffix(s, &n, 2, "PS");
  StripSuffix(s, &n, 2, "MT");
  StripSuffix(s, &n, 9, "IdentityH");
  // The family is the first n bytes of the cleaned name; the cleaned text itself was never
  // shortened.
  ByteString family(cleaned.get(), 0, n);

  const PdfSystemFontInfo* found = Search(&family, bold, italic);
  // A bold name tries (bold, italic), then (not bold, italic), then (not bold, not italic); it
  // never tries bold without italic. A plain name that misses gets null with no fallback.
  if (found == nullptr && bold) {
    found = Search(&family, false, italic);
    if (found == nullptr) found = Search(&family, false, false);
  } else if (found == nullptr && italic) {
    found = Search(&family, false, false);
  }
  return found;
}
