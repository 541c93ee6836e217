#include "engine/raster/RasterFontProgram.h"

#include <cstdint>
#include <cstdio>

#include "base/ByteString.h"
#include "base/FileHelpers.h"

#include "engine/fonts/FontFileCff.h"
#include "engine/fonts/FontFileTrueType.h"

namespace {

// The parsers take 32-bit lengths; the engine never holds a longer program, but a caller could.
bool FitsParser(const std::vector<uint8_t>& bytes) { return bytes.size() <= static_cast<size_t>(INT32_MAX); }

}  // namespace

RasterFontProgram RasterFontProgram::Keep(RasterFontBytes bytes) {
  std::unique_ptr<ByteString> name;
  FILE* file = nullptr;
  if (OpenTempFile(&name, &file, "wb", nullptr)) {
    const bool written = bytes->empty() || std::fwrite(bytes->data(), 1, bytes->size(), file) == bytes->size();
    if (std::fclose(file) == 0 && written) return File(name->GetData(), true);
    RemoveTempFile(name->GetData());
  }
  return Memory(std::move(bytes));
}

FontFileTrueType* RasterFontProgram::ParseTrueType(int faceIndex) const {
  if (!bytes) return FileName() ? FontFileTrueType::FromFile(FileName(), faceIndex) : nullptr;
  if (!FitsParser(*bytes)) return nullptr;
  std::unique_ptr<FontFileTrueType> font(
      new FontFileTrueType(bytes->data(), static_cast<int32_t>(bytes->size()), false, faceIndex));
  return font->IsOk() ? font.release() : nullptr;
}

FontFileCff* RasterFontProgram::ParseCff() const {
  if (!bytes) return FileName() ? FontFileCff::FromFile(FileName()) : nullptr;
  if (!FitsParser(*bytes)) return nullptr;
  return FontFileCff::FromMemory(bytes->data(), static_cast<int32_t>(bytes->size()));
}
