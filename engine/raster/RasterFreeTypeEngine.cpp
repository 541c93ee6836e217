#include "engine/raster/RasterFreeTypeEngine.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/FileHelpers.h"
#include "engine/fonts/FontFileCff.h"
#include "engine/fonts/FontFileTrueType.h"

namespace {

// Hands the repaired copy of a TrueType font from WriteRepaired's callback to its sink.
void AppendToCopy(void* data, const char* bytes, int n) {
  if (n > 0) static_cast<RasterFontSink*>(data)->Append(bytes, static_cast<size_t>(n));
}

// Removes a temporary file on every way out of a load, exceptions included, unless the load keeps it.
class TempFileGuard {
 public:
  explicit TempFileGuard(const char* name) : name_(name) {}
  ~TempFileGuard() {
    RemoveTempFile(name_);
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  void Keep() { name_ = nullptr; }

 private:
  const char* name_;
};

// Closes a face that did not become a font file.
class FaceGuard {
 public:
  explicit FaceGuard(FT_Face face) : face_(face) {}
  ~FaceGuard() {
    if (face_) FT_Done_Face(face_);
  }
  FaceGuard(const FaceGuard&) = delete;
  FaceGuard& operator=(const FaceGuard&) = delete;
  void Keep() { face_ = nullptr; }

 private:
  FT_Face face_;
};

}  // namespace

std::unique_ptr<RasterFreeTypeEngine> RasterFreeTypeEngine::Create(bool antiAlias, bool hintingOff) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return nullptr;
  FT_Int major = 0, minor = 0, patch = 0;
  FT_Library_Version(library, &major, &minor, &patch);
  const bool cidCapable = major > 2 || (major == 2 && (minor > 1 || (minor == 1 && patch > 7)));
  return std::unique_ptr<RasterFreeTypeEngine>(new RasterFreeTypeEngine(antiAlias, hintingOff, library, cidCapable));
}

RasterFreeTypeEngine::RasterFreeTypeEngine(bool antiAlias, bool hintingOff, FT_Library library, bool cidCapable)
    : antiAlias_(antiAlias), hintingOff_(hintingOff), library_(library), cidCapable_(cidCapable) {}

RasterFreeTypeEngine::~RasterFreeTypeEngine() {
  // Files no font holds any more (loaded but never used): their faces must go before the library, and their
  // temporary files with them.
  while (files_) delete files_;
  FT_Done_FreeType(library_);
}

int32_t RasterFreeTypeEngine::GetFileCount() const {
  int32_t n = 0;
  for (const RasterFreeTypeFontFile* f = files_; f; f = f->next_) ++n;
  return n;
}

// The glyph index of each of the 256 encoding names, as FT_Get_Name_Index gives it: the first glyph of that
// name, 0 for none. The library's lookup walks every glyph name for every code; one pass over the names into
// a table does the same work once per face.
void RasterFreeTypeEngine::MapGlyphNames(FT_Face face, const char* const* glyphNames, int* map) {
  const FT_Long count = face->num_glyphs;
  std::string arena;
  std::vector<std::pair<size_t, size_t>> spans;  // each glyph's name in the arena
  bool usable = FT_HAS_GLYPH_NAMES(face) && count > 0;
  if (usable) {
    spans.reserve(static_cast<size_t>(count));
    char buffer[256];
    for (FT_Long i = 0; i < count; ++i) {
      buffer[0] = 0;
      // A name that fills the buffer may have been cut: such a face keeps the library's own lookup.
      if (FT_Get_Glyph_Name(face, static_cast<FT_UInt>(i), buffer, sizeof buffer) != 0 ||
          std::strlen(buffer) >= sizeof buffer - 1) {
        usable = false;
        break;
      }
      spans.emplace_back(arena.size(), std::strlen(buffer));
      arena.append(buffer);
    }
  }
  if (!usable) {
    for (int32_t code = 0; code < 256; ++code) {
      const char* name = glyphNames[code];
      map[code] = name ? static_cast<int>(FT_Get_Name_Index(face, const_cast<char*>(name))) : 0;
    }
    return;
  }
  std::unordered_map<std::string_view, int> index;
  index.reserve(spans.size());
  for (size_t i = 0; i < spans.size(); ++i) {
    // The first glyph of a name keeps it, as the library's walk from index 0 finds it first.
    index.emplace(std::string_view(arena).substr(spans[i].first, spans[i].second), static_cast<int>(i));
  }
  for (int32_t code = 0; code < 256; ++code) {
    const char* name = glyphNames[code];
    if (!name) {
      map[code] = 0;
      continue;
    }
    const auto found = index.find(std::string_view(name));
    map[code] = found == index.end() ? 0 : found->second;
  }
}

RasterFontFile* RasterFreeTypeEngine::OpenFace(std::unique_ptr<RasterFontKey> key, const RasterFontProgram& program,
                                               int32_t faceIndex, RasterCodeMap map, int32_t mapLength, bool trueType,
                                               bool type1, const char* const* glyphNames) {
  TempFileGuard fileGuard(program.TemporaryName());
  FT_Face face = nullptr;
  if (faceIndex < 0) return nullptr;
  if (program.InMemory()) {
    const std::vector<uint8_t>& bytes = *program.bytes;
    if (bytes.size() > static_cast<size_t>(LONG_MAX) ||
        FT_New_Memory_Face(library_, bytes.data(), static_cast<FT_Long>(bytes.size()), faceIndex, &face) != 0) {
      return nullptr;
    }
    ++memoryFacesOpened_;
  } else if (!program.FileName() || FT_New_Face(library_, program.FileName(), faceIndex, &face) != 0) {
    return nullptr;
  }
  ++facesOpened_;
  FaceGuard faceGuard(face);
  if (glyphNames) {
    // Type 1 codes go through the glyph names of the PDF encoding.
    map.reset(CheckedAllocArrayOf<int>(256));
    mapLength = 256;
    MapGlyphNames(face, glyphNames, map.get());
  }
  if (!map) mapLength = 0;
  auto name = program.FileName() ? std::make_unique<ByteString>(program.FileName()) : nullptr;
  auto* file = new RasterFreeTypeFontFile(this, std::move(key), std::move(name), program.temporary, face,
                                          std::move(map), mapLength, trueType, type1, program.bytes);
  faceGuard.Keep();
  fileGuard.Keep();
  return file;
}

RasterFontFile* RasterFreeTypeEngine::LoadType1Font(std::unique_ptr<RasterFontKey> key,
                                                    const RasterFontProgram& program, const char* const* glyphNames,
                                                    int32_t faceIndex) {
  static const char* const kNoNames[256] = {};
  return OpenFace(std::move(key), program, faceIndex, nullptr, 0, false, true, glyphNames ? glyphNames : kNoNames);
}

RasterFontFile* RasterFreeTypeEngine::LoadCidFont(std::unique_ptr<RasterFontKey> key,
                                                  const RasterFontProgram& program) {
  TempFileGuard inputGuard(program.TemporaryName());
  RasterCodeMap map;
  int count = 0;
  if (!cidCapable_) {
    // An old library takes glyph indices only: map CIDs through the program's charset here.
    if (std::unique_ptr<FontFileCff> cff(program.ParseCff()); cff) map.reset(cff->GetCidToGlyphMap(&count));
  }
  inputGuard.Keep();  // OpenFace takes the file over
  return OpenFace(std::move(key), program, 0, std::move(map), count, false, false, nullptr);
}

RasterFontFile* RasterFreeTypeEngine::LoadOpenTypeCffCidFont(std::unique_ptr<RasterFontKey> key,
                                                             const RasterFontProgram& program, RasterCodeMap map,
                                                             int32_t mapLength, int32_t faceIndex) {
  TempFileGuard inputGuard(program.TemporaryName());
  if (!map) {
    // FreeType maps CIDs itself only for bare CFF programs; in an OpenType wrapper it reads glyph indices.
    if (std::unique_ptr<FontFileTrueType> tt(program.ParseTrueType(faceIndex)); tt && tt->IsOpenTypeCff()) {
      int count = 0;
      map.reset(tt->GetCffCidToGlyphMap(&count));
      mapLength = count;
    }
  }
  inputGuard.Keep();  // OpenFace takes the file over
  return OpenFace(std::move(key), program, faceIndex, std::move(map), mapLength, false, false, nullptr);
}

RasterFontFile* RasterFreeTypeEngine::LoadTrueTypeFont(std::unique_ptr<RasterFontKey> key,
                                                       const RasterFontProgram& program, int32_t faceIndex,
                                                       RasterCodeMap map, int32_t mapLength) {
  // A temporary input is not needed once the copy exists, and not at all when the load fails.
  TempFileGuard inputGuard(program.TemporaryName());
  std::unique_ptr<FontFileTrueType> tt(faceIndex >= 0 ? program.ParseTrueType(faceIndex) : nullptr);
  if (!tt) return nullptr;
  // The copy holds the chosen face alone. It goes to a temporary file of its own; where none can be written,
  // the face reads it from memory.
  RasterFontProgram copy;
  RasterFontProgram::Write(
      [&](RasterFontSink* sink) {
        tt->WriteRepaired(AppendToCopy, sink, nullptr, nullptr);
        return true;
      },
      &copy);
  tt.reset();
  return OpenFace(std::move(key), copy, 0, std::move(map), mapLength, true, false, nullptr);
}
