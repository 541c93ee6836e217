/*
 * Builds a page font from its resource dictionary. Create reads BaseFont, asks DetermineKind for
 * the kind and the embedded file's reference, and hands both to PdfCidFont or PdfSimpleFont.
 * DetermineKind first takes a kind from the Subtype names of the font and of its first descendant.
 * It then refines that kind by which FontFile key the descriptor holds, sniffs the embedded
 * stream, and lets the identified format win when the two disagree. The shared readers fill the
 * descriptor fields, merge a ToUnicode stream into a map and copy the embedded program into a
 * CheckedAlloc buffer, each resetting its stream before reading and closing it after.
 */
#include "engine/fonts/PdfFont.h"

#include <cstring>
#include <memory>

#include "base/ByteString.h"
#include "base/CheckedAlloc.h"
#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/PdfStream.h"
#include "engine/document/ReportError.h"
#include "engine/fonts/FontFileIdentify.h"
#include "engine/fonts/PdfCidFont.h"
#include "engine/fonts/PdfSimpleFont.h"
#include "engine/fonts/PdfToUnicodeMap.h"

namespace {

// Adapter that feeds IdentifyFontStream one byte at a time from the stream passed as data.
int ReadStreamChar(void* data) { return static_cast<PdfStream*>(data)->ReadChar(); }

// The stream's bytes up to its end or its first NUL byte: the ToUnicode text ends there.
struct StreamTextSource {
  PdfStream* stream;
  bool ended;
};
// After the first end (negative) or NUL (zero), every later call returns -1 without reading, so
// the parser sees a single clean end however often it asks.
int ReadStreamTextChar(void* data) {
  StreamTextSource* source = static_cast<StreamTextSource*>(data);
  if (source->ended) return -1;
  int c = source->stream->ReadChar();
  if (c <= 0) {
    source->ended = true;
    return -1;
  }
  return c;
}

// The value of ref fetched through xref.
PdfValue* FetchRef(PdfXrefTable* xref, PdfRef ref, PdfValue* out) {
  // Wraps the number and generation in a reference value so it resolves like any looked-up entry.
  PdfValue r;
  r.InitRef(ref.num, ref.gen);
  return r.Resolve(xref, out, 0);
}

}  // namespace

// A format that serves both font families takes its kind from composite: for example, kTrueType
// gives kCidType2 under a Type0 font and kTrueType otherwise. A CID-keyed CFF program is CID
// whatever composite says, and unrecognized formats give kUnknown.
PdfFontKind PdfFont::KindOfFileFormat(FontFileFormat format, bool composite) {
  switch (format) {
    case FontFileFormat::kType1Pfa:
    case FontFileFormat::kType1Pfb:
      return PdfFontKind::kType1;
    case FontFileFormat::kCff8Bit:
      return composite ? PdfFontKind::kCidType0C : PdfFontKind::kType1C;
    case FontFileFormat::kCffCid:
      return PdfFontKind::kCidType0C;
    case FontFileFormat::kTrueType:
    case FontFileFormat::kTrueTypeCollection:
      return composite ? PdfFontKind::kCidType2 : PdfFontKind::kTrueType;
    case FontFileFormat::kOpenTypeCff8Bit:
      return composite ? PdfFontKind::kCidType0COpenType : PdfFontKind::kType1COpenType;
    case FontFileFormat::kOpenTypeCffCid:
      return PdfFontKind::kCidType0COpenType;
    default:
      return PdfFontKind::kUnknown;
  }
}

namespace {

// The expected kind after a FontFile3 stream of the given Subtype.
PdfFontKind KindAfterFontFile3(const char* subtype, PdfFontKind expected, bool composite) {
  using K = PdfFontKind;
  // The stream's Subtype outweighs the dictionary unless the two agree in family: Type1C under an
  // expected kType1 stays kType1C, while under a Type0 font expecting kCidType0 it becomes
  // kCidType0C.
  if (std::strcmp(subtype, "Type1") == 0) {
    if (composite) return K::kCidType0;
    return K::kType1;
  }
  if (std::strcmp(subtype, "Type1C") == 0) {
    if (expected == K::kType1 || expected == K::kType1C) return K::kType1C;
    return composite ? K::kCidType0C : K::kType1C;
  }
  if (std::strcmp(subtype, "TrueType") == 0) {
    if (expected == K::kTrueType) return expected;
    return composite ? K::kCidType2 : K::kTrueType;
  }
  if (std::strcmp(subtype, "CIDFontType0C") == 0) {
    if (expected == K::kCidType0) return K::kCidType0C;
    return composite ? K::kCidType0C : K::kType1C;
  }
  // OpenType only switches the expected family to its OpenType variant; any other expectation
  // (kUnknown, kType3, the CFF kinds) passes through unchanged.
  if (std::strcmp(subtype, "OpenType") == 0) {
    switch (expected) {
      case K::kTrueType:
        return K::kTrueTypeOpenType;
      case K::kType1:
        return K::kType1COpenType;
      case K::kCidType0:
        return K::kCidType0COpenType;
      case K::kCidType2:
        return K::kCidType2OpenType;
      default:
        return expected;
    }
  }
  // An unrecognized FontFile3 Subtype leaves the expectation as it was.
  return expected;
}

}  // namespace

// Sizes are narrowed to int32_t for CheckedAlloc; new and delete go through the checked allocator
// pair together.
void* PdfFont::operator new(size_t size) { return CheckedAlloc(static_cast<int32_t>(size)); }

void PdfFont::operator delete(void* p) { CheckedFree(p); }

PdfFont::PdfFont(const char* tag, int32_t num, int32_t gen, ByteString* name, PdfFontKind kind, PdfRef embeddedRef)
    : ref_{num, gen}, name_(name), kind_(kind), embeddedRef_(embeddedRef) {
  // The constructor owns name from entry. If allocating the tag throws, the destructor never runs
  // for the half-built object, so name is freed here.
  try {
    tag_ = new ByteString(tag != nullptr ? tag : "");
  } catch (...) {
    delete name_;
    throw;
  }
}

PdfFont::~PdfFont() {
  delete tag_;
  delete name_;
  delete embeddedName_;
}

PdfFont* PdfFont::Create(PdfXrefTable* xref, const char* tag, int32_t num, int32_t gen, PdfDictionary* fontDict) {
  // The unique_ptr frees name if anything throws before release hands it to a font constructor.
  std::unique_ptr<ByteString> name;
  {
    PdfValue baseFont;
    fontDict->Lookup("BaseFont", &baseFont, 0);
    if (baseFont.IsName()) name.reset(new ByteString(baseFont.GetName()));
  }
  PdfRef embeddedRef{-1, -1};
  PdfFontKind kind = DetermineKind(xref, fontDict, &embeddedRef);
  // The subclass is chosen by kind alone; a font that failed to build is still returned, so
  // callers must check IsOk.
  if (IsCidFontKind(kind)) return new PdfCidFont(xref, tag, num, gen, name.release(), kind, embeddedRef, fontDict);
  return new PdfSimpleFont(xref, tag, num, gen, name.release(), kind, embeddedRef, fontDict);
}

PdfFontKind PdfFont::DetermineKind(PdfXrefTable* xref, PdfDictionary* fontDict, PdfRef* embeddedRef) {
  using K = PdfFontKind;
  *embeddedRef = PdfRef{-1, -1};
  // Stays kUnknown for unlisted Subtypes, and for a Type0 font whose descendant is neither
  // CIDFontType0 nor CIDFontType2.
  K expected = K::kUnknown;
  bool composite = false;
  {
    PdfValue subtype;
    fontDict->Lookup("Subtype", &subtype, 0);
    if (subtype.IsName("Type1") || subtype.IsName("MMType1")) {
      expected = K::kType1;
    } else if (subtype.IsName("Type1C")) {
      expected = K::kType1C;
    } else if (subtype.IsName("Type3")) {
      expected = K::kType3;
    } else if (subtype.IsName("TrueType")) {
      expected = K::kTrueType;
    } else if (subtype.IsName("Type0")) {
      composite = true;
    }
  }

  // The descendant carries the descriptor when there is one (also for a font that is not Type0).
  PdfValue descendants;
  PdfValue descendant;
  // Without a descendant dictionary, the descriptor is looked for in the font dictionary itself.
  PdfDictionary* descriptorHolder = fontDict;
  fontDict->Lookup("DescendantFonts", &descendants, 0);
  // Only the first descendant is consulted.
  if (descendants.IsArray() && descendants.GetArray()->GetLength() > 0) {
    descendants.GetArray()->Get(0, &descendant);
    if (descendant.IsDictionary()) {
      descriptorHolder = descendant.GetDictionary();
      if (composite) {
        PdfValue subtype;
        descriptorHolder->Lookup("Subtype", &subtype, 0);
        if (subtype.IsName("CIDFontType0")) expected = K::kCidType0;
        if (subtype.IsName("CIDFontType2")) expected = K::kCidType2;
      }
    }
  }

  PdfValue descriptor;
  descriptorHolder->Lookup("FontDescriptor", &descriptor, 0);
  if (descriptor.IsDictionary()) {
    PdfDictionary* d = descriptor.GetDictionary();
    PdfValue file;
    // FontFile, FontFile2 and FontFile3 are tried in that order, and the first whose unresolved
    // value is a reference wins; a stream written directly is not taken.
    if (d->LookupUnresolved("FontFile", &file)->IsRef()) {
      *embeddedRef = file.GetRef();
    } else if (d->LookupUnresolved("FontFile2", &file)->IsRef()) {
      *embeddedRef = file.GetRef();
      // FontFile2 forces kCidType2 only under a Type0 font; an 8-bit font keeps its Subtype's
      // expectation.
      if (composite) expected = K::kCidType2;
    } else if (d->LookupUnresolved("FontFile3", &file)->IsRef()) {
      *embeddedRef = file.GetRef();
      PdfValue stream;
      // The FontFile3 stream is fetched here for its dictionary's Subtype, then fetched again
      // below for sniffing.
      FetchRef(xref, *embeddedRef, &stream);
      if (stream.IsStream() && stream.GetStream()->GetDictionary() != nullptr) {
        PdfValue subtype;
        stream.GetStream()->GetDictionary()->Lookup("Subtype", &subtype, 0);
        if (subtype.IsName()) expected = KindAfterFontFile3(subtype.GetName(), expected, composite);
      }
    }
  }

  K fileKind = K::kUnknown;
  if (embeddedRef->num >= 0) {
    PdfValue stream;
    FetchRef(xref, *embeddedRef, &stream);
    if (stream.IsStream()) {
      PdfStream* s = stream.GetStream();
      // Reset first so identification starts at the program's first byte.
      s->Reset();
      FontFileFormat format = IdentifyFontStream(ReadStreamChar, s);
      s->Close();
      fileKind = KindOfFileFormat(format, composite);
      // A Type 1 program under a CID font is still drawn by CID with the font's CMap and metrics; as a simple
      // font its two-byte codes would fall apart.
      if (composite && fileKind == K::kType1) fileKind = K::kCidType0;
    }
  }
  // A known file kind overrides the dictionaries. For example, a TrueType Subtype whose FontFile2
  // holds an OpenType-CFF 8-bit program yields kType1COpenType, and the mismatch is reported.
  if (fileKind != K::kUnknown && fileKind != expected) {
    ReportError(1, -1, "font program kind {0:d} differs from the dictionary's {1:d}", static_cast<int>(fileKind),
                static_cast<int>(expected));
    return fileKind;
  }
  return expected;
}

void PdfFont::ReadFontDescriptor(PdfXrefTable* /*xref*/, PdfDictionary* dict) {
  // These defaults are reset first, so without a descriptor missingWidth is 0 and flags is 2, the
  // kFlagSerif bit.
  missingWidth_ = 0;
  flags_ = 2;
  PdfValue descriptor;
  dict->Lookup("FontDescriptor", &descriptor, 0);
  if (!descriptor.IsDictionary()) return;
  PdfDictionary* d = descriptor.GetDictionary();
  PdfValue v;
  if (d->Lookup("Flags", &v, 0)->IsInt()) flags_ = v.GetInt();
  if (d->Lookup("FontName", &v, 0)->IsName()) {
    // Cleared before the new allocation, so a throw from new leaves no pointer to freed memory.
    delete embeddedName_;
    embeddedName_ = nullptr;
    embeddedName_ = new ByteString(v.GetName());
  }
  if (d->Lookup("MissingWidth", &v, 0)->IsNumber()) missingWidth_ = v.GetNumber();
  if (d->Lookup("FontWeight", &v, 0)->IsNumber()) weight_ = v.GetNumber();
  if (d->Lookup("Ascent", &v, 0)->IsNumber()) {
    // Values are in thousandths of text space. Ascent is made positive and kept only when nonzero
    // and under 3: -880 gives 0.88, while 5000 gives 5.0 and leaves the default 0.95.
    double t = v.GetNumber() * 0.001;
    if (t < 0) t = -t;
    if (t != 0 && t < 3) ascent_ = t;
  }
  if (d->Lookup("Descent", &v, 0)->IsNumber()) {
    double t = v.GetNumber() * 0.001;
    // Descent is mirrored: it is forced negative and kept only inside (-3, 0).
    if (t > 0) t = -t;
    if (t != 0 && t > -3) descent_ = t;
  }
  if (d->Lookup("FontBBox", &v, 0)->IsArray()) {
    PdfArray* a = v.GetArray();
    // Reads up to four entries; a missing or non-numeric entry leaves its earlier bbox value.
    for (int32_t i = 0; i < 4 && i < a->GetLength(); ++i) {
      PdfValue x;
      if (a->Get(i, &x)->IsNumber()) bbox_[i] = x.GetNumber() * 0.001;
    }
  }
}

PdfToUnicodeMap* PdfFont::ReadToUnicodeMap(PdfDictionary* fontDict, int32_t bits, PdfToUnicodeMap* existing) {
  PdfValue value;
  fontDict->Lookup("ToUnicode", &value, 0);
  if (!value.IsStream()) return nullptr;
  // Parsed straight from the stream: holding the text first would cost a copy of a possibly large stream.
  PdfStream* stream = value.GetStream();
  PdfToUnicodeMap* map = existing;
  if (map == nullptr) {
    // A new map starts as an 8-bit map with every code mapped to 0, and the merge adds the
    // stream's entries on top.
    const uint32_t zeros[256] = {};
    map = PdfToUnicodeMap::Make8Bit(zeros);
  }
  try {
    stream->Reset();
    StreamTextSource source{stream, false};
    map->MergeCMapSource(ReadStreamTextChar, &source, bits);
    stream->Close();
  } catch (...) {
    // Only a map made here is released; a caller's existing map stays with the caller.
    if (map != existing) map->Release();
    throw;
  }
  return map;
}

uint8_t* PdfFont::ReadEmbeddedFontFile(PdfXrefTable* xref, int32_t* length) {
  *length = 0;
  PdfValue value;
  FetchRef(xref, embeddedRef_, &value);
  // Clearing num marks the font as having no embedded program for any later check of embeddedRef_.
  if (!value.IsStream()) {
    embeddedRef_.num = -1;
    return nullptr;
  }
  PdfStream* stream = value.GetStream();
  // The buffer doubles, so a large font is read in linear time.
  int32_t capacity = 0;
  int32_t size = 0;
  uint8_t* buffer = nullptr;
  try {
    stream->Reset();
    for (;;) {
      // Capacity starts at 65536 and doubles, capped at kMaxFontFileSize: a 200000-byte file grows
      // through 65536, 131072 and 262144. A full buffer at the cap stops reading, so a longer file
      // is cut off there.
      if (size == capacity) {
        if (capacity == kMaxFontFileSize) break;
        int64_t grown = capacity == 0 ? 65536 : int64_t{capacity} * 2;
        if (grown > kMaxFontFileSize) grown = kMaxFontFileSize;
        buffer = static_cast<uint8_t*>(CheckedRealloc(buffer, static_cast<int32_t>(grown)));
        capacity = static_cast<int32_t>(grown);
      }
      // A ReadBlock result of 0 or less ends the file; capacity beyond size stays unused.
      int n = stream->ReadBlock(buffer + size, capacity - size);
      if (n <= 0) break;
      size += n;
    }
    stream->Close();
  } catch (...) {
    // Frees the partly filled buffer before rethrowing.
    CheckedFree(buffer);
    throw;
  }
  *length = size;
  // The caller frees the buffer with CheckedFree. An empty stream still returns a 65536-byte
  // buffer, with *length 0.
  return buffer;
}
