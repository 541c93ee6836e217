// Loading the font program of a PDF font: locating it, writing an embedded program to a temporary file,
// and choosing the loader and code-to-glyph map by the program's kind.
#include <cstdio>
#include <memory>

#include "base/FileHelpers.h"
#include "engine/document/PdfStream.h"
#include "engine/document/PdfValue.h"
#include "engine/fonts/FontFileTrueType.h"
#include "engine/fonts/PdfCidFont.h"
#include "engine/fonts/PdfFont.h"
#include "engine/fonts/PdfFontLocation.h"
#include "engine/fonts/PdfSimpleFont.h"
#include "engine/fonts/PdfToUnicodeMap.h"
#include "engine/raster/RasterFontEngine.h"
#include "engine/raster/RasterFreeTypeEngine.h"

namespace {

// Reasons a PDF font draws nothing, for the page's notice.
constexpr char kNoProgram[] = "no font program was found for it";
constexpr char kUnreadable[] = "its embedded font program cannot be read";
constexpr char kWrongKind[] = "its font program is of a kind that cannot draw it";
constexpr char kRefused[] = "its font program is damaged";
constexpr char kNoLibrary[] = "the font library could not be started";

// Writes the decoded embedded program (to a temporary file, or to memory where none can be written). False, with
// nothing kept, when the reference is no stream or the program is longer than any real font.
bool WriteEmbeddedProgram(PdfXrefTable* xref, PdfRef ref, RasterFontProgram* program) {
  PdfValue refValue, streamValue;
  refValue.InitRef(ref.num, ref.gen);
  if (!refValue.Resolve(xref, &streamValue, 0)->IsStream()) return false;
  PdfStream* stream = streamValue.GetStream();
  return RasterFontProgram::Write(
      [&](RasterFontSink* sink) {
        stream->Reset();
        uint8_t buffer[16384];
        int64_t total = 0;
        bool ok = true;
        while (!sink->Failed()) {
          const int n = stream->ReadBlock(buffer, static_cast<int>(sizeof buffer));
          if (n <= 0) break;
          total += n;
          if (total > RasterFontEngine::kMaxEmbeddedFontBytes) {
            ok = false;
            break;
          }
          sink->Append(buffer, static_cast<size_t>(n));
        }
        stream->Close();
        return ok;
      },
      program);
}

RasterCodeMap CopyMap(const int* map, int32_t length) {
  if (!map || length <= 0) return nullptr;
  RasterCodeMap copy(CheckedAllocArrayOf<int>(length));
  for (int32_t i = 0; i < length; ++i) copy[i] = map[i];
  return copy;
}

// Punctuation that vertical text sets in its own form, with the Unicode vertical presentation form of each.
struct VerticalForm {
  uint32_t horizontal, vertical;
};
constexpr VerticalForm kVerticalForms[] = {
    {0x2014, 0xFE31}, {0x2025, 0xFE30}, {0x2026, 0xFE19}, {0x3001, 0xFE11}, {0x3002, 0xFE12}, {0x3008, 0xFE3F},
    {0x3009, 0xFE40}, {0x300A, 0xFE3D}, {0x300B, 0xFE3E}, {0x300C, 0xFE41}, {0x300D, 0xFE42}, {0x300E, 0xFE43},
    {0x300F, 0xFE44}, {0x3010, 0xFE3B}, {0x3011, 0xFE3C}, {0x3014, 0xFE39}, {0x3015, 0xFE3A}, {0x3016, 0xFE17},
    {0x3017, 0xFE18}, {0xFF01, 0xFE15}, {0xFF08, 0xFE35}, {0xFF09, 0xFE36}, {0xFF0C, 0xFE10}, {0xFF1A, 0xFE13},
    {0xFF1B, 0xFE14}, {0xFF1F, 0xFE16}, {0xFF5B, 0xFE37}, {0xFF5D, 0xFE38},
};

uint32_t VerticalFormOf(uint32_t u) {
  for (const VerticalForm& f : kVerticalForms) {
    if (f.horizontal == u) return f.vertical;
  }
  return 0;
}

// An installed TrueType file standing in for a CID font maps CIDs to glyphs through their Unicode text and
// the file's Unicode cmap; codes without text map to nothing. Vertical text takes the vertical forms of
// punctuation where the file has them.
RasterCodeMap MapCidsThroughUnicode(PdfCidFont* font, const char* fileName, int32_t faceIndex, int32_t* length) {
  *length = 0;
  PdfToUnicodeMap* toUnicode = font->GetToUnicodeMap();
  if (!toUnicode) return nullptr;
  RasterCodeMap map;
  try {
    std::unique_ptr<FontFileTrueType> tt(FontFileTrueType::FromFile(fileName, faceIndex));
    int cmap = -1;
    for (int i = 0; tt && i < tt->GetCmapCount(); ++i) {
      const int platform = tt->GetCmapPlatform(i), encoding = tt->GetCmapEncoding(i);
      if ((platform == 3 && encoding == 1) || platform == 0) {
        cmap = i;
        break;
      }
      if (platform == 3 && encoding == 10 && cmap < 0) cmap = i;  // full Unicode, when there is nothing else
    }
    // CIDs are 16-bit: a longer table would only hold codes no glyph is drawn for.
    const int32_t n = std::min(toUnicode->GetTableLength(), PdfCidFont::kMaxCidToGlyphLength);
    if (cmap >= 0 && n > 0) {
      map.reset(CheckedAllocArrayOf<int>(n));
      uint32_t unicode[PdfToUnicodeMap::kMaxValues];
      for (int32_t code = 0; code < n; ++code) {
        const bool has = toUnicode->Lookup(static_cast<uint32_t>(code), unicode, PdfToUnicodeMap::kMaxValues) > 0;
        const uint32_t vertical = has && font->GetWritingMode() == 1 ? VerticalFormOf(unicode[0]) : 0;
        const int verticalGlyph = vertical ? tt->MapCodeToGlyph(cmap, static_cast<int>(vertical)) : 0;
        if (verticalGlyph > 0) {
          map[code] = verticalGlyph;
        } else {
          map[code] = has ? tt->MapCodeToGlyph(cmap, static_cast<int>(unicode[0])) : -1;
          // CJK fallback fonts may hold only the fullwidth forms of ASCII, which the collections' tables give
          // as plain ASCII.
          if (has && map[code] <= 0 && unicode[0] >= 0x21 && unicode[0] <= 0x7E) {
            const int fullwidth = tt->MapCodeToGlyph(cmap, static_cast<int>(unicode[0] - 0x21 + 0xFF01));
            if (fullwidth > 0) map[code] = fullwidth;
          }
        }
      }
      *length = n;
    }
  } catch (...) {
    toUnicode->Release();
    throw;
  }
  toUnicode->Release();
  return map;
}

}  // namespace

RasterFontFile* RasterFontEngine::LoadPdfFont(PdfXrefTable* xref, PdfFont* font, const char** failure) {
  if (failure) *failure = nullptr;
  if (!font || font->GetKind() == PdfFontKind::kType3) return nullptr;
  const PdfRef ref = font->GetRef();
  auto key = std::make_unique<RasterDeviceFontKey>(ref.num, ref.gen, -1);
  if (RasterFontFile* file = GetFontFile(*key)) return file;
  const uint64_t id = (static_cast<uint64_t>(static_cast<uint32_t>(ref.num)) << 32) | static_cast<uint32_t>(ref.gen);
  // A font that did not load will not: its program and the installed fonts stay as they were.
  const char* reason = nullptr;
  if (auto found = failed_.find(id); found != failed_.end()) {
    reason = found->second;
  } else {
    RasterFontFile* file = LoadLocatedFont(xref, font, std::move(key), &reason);
    if (file) return file;
    failed_.emplace(id, reason);
  }
  if (failure) *failure = reason;
  return nullptr;
}

RasterFontFile* RasterFontEngine::LoadLocatedFont(PdfXrefTable* xref, PdfFont* font,
                                                  std::unique_ptr<RasterDeviceFontKey> key, const char** failure) {
  *failure = kNoLibrary;
  if (!freeType_) return nullptr;  // nothing could load: spare the temporary file
  *failure = kNoProgram;
  std::unique_ptr<PdfFontLocation> location(font->LocateFont(xref, 0));
  if (!location) return nullptr;

  const PdfFontKind kind = location->GetFontKind();
  // An 8-bit program for a CID font or the other way round has no map that fits.
  *failure = kWrongKind;
  if (kind == PdfFontKind::kUnknown || kind == PdfFontKind::kType3 || IsCidFontKind(kind) != font->IsCidFont()) {
    return nullptr;
  }
  RasterFontProgram program;
  int32_t faceIndex = 0;
  const bool embedded = location->GetLocationKind() == PdfFontLocationKind::kEmbedded;
  if (embedded) {
    *failure = kUnreadable;
    if (!WriteEmbeddedProgram(xref, font->GetEmbeddedRef(), &program)) return nullptr;
  } else {
    *failure = kNoProgram;
    if (!location->GetPath()) return nullptr;
    program = RasterFontProgram::File(location->GetPath()->GetData(), false);
    faceIndex = location->GetFontIndex();
    if (location->GetSubstituteIndex() >= 0) key->SetSubstituteIndex(location->GetSubstituteIndex());
  }
  *failure = kRefused;
  RasterFreeTypeEngine* ft = freeType_.get();
  // The loaders take a temporary file over: kept by the font file, or removed when the load fails.
  RasterCodeMap map;
  int32_t mapLength = 0;
  try {
    switch (kind) {
      case PdfFontKind::kType1:
      case PdfFontKind::kType1C:
      case PdfFontKind::kType1COpenType:
        return ft->LoadType1Font(std::move(key), program, static_cast<PdfSimpleFont*>(font)->GetNames(), faceIndex);
      case PdfFontKind::kTrueType:
      case PdfFontKind::kTrueTypeOpenType: {
        if (std::unique_ptr<FontFileTrueType> tt(program.ParseTrueType(faceIndex)); tt) {
          map.reset(static_cast<PdfSimpleFont*>(font)->BuildCodeToGlyphMap(tt.get()));
          mapLength = map ? 256 : 0;
          // A TrueType file standing in for another kind of font draws nothing for the codes its cmap lacks,
          // rather than its missing-glyph shape.
          if (map && font->GetKind() != PdfFontKind::kTrueType && font->GetKind() != PdfFontKind::kTrueTypeOpenType) {
            for (int32_t i = 0; i < 256; ++i) {
              if (map[i] == 0) map[i] = -1;
            }
          }
        }
        return ft->LoadTrueTypeFont(std::move(key), program, faceIndex, std::move(map), mapLength);
      }
      case PdfFontKind::kCidType0:
      case PdfFontKind::kCidType0C:
        return ft->LoadCidFont(std::move(key), program);
      case PdfFontKind::kCidType0COpenType: {
        auto* cid = static_cast<PdfCidFont*>(font);
        mapLength = cid->GetCidToGlyph() ? cid->GetCidToGlyphLength() : 0;
        return ft->LoadOpenTypeCffCidFont(std::move(key), program, CopyMap(cid->GetCidToGlyph(), mapLength),
                                          mapLength, faceIndex);
      }
      case PdfFontKind::kCidType2:
      case PdfFontKind::kCidType2OpenType: {
        auto* cid = static_cast<PdfCidFont*>(font);
        if (embedded) {
          mapLength = cid->GetCidToGlyph() ? cid->GetCidToGlyphLength() : 0;
          map = CopyMap(cid->GetCidToGlyph(), mapLength);
        } else {
          map = MapCidsThroughUnicode(cid, program.FileName(), faceIndex, &mapLength);
        }
        return ft->LoadTrueTypeFont(std::move(key), program, faceIndex, std::move(map), mapLength);
      }
      default:
        break;
    }
  } catch (...) {
    RemoveTempFile(program.TemporaryName());
    throw;
  }
  RemoveTempFile(program.TemporaryName());
  return nullptr;
}
