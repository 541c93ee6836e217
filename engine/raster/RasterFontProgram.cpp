/*
 * Writes a font program into a temporary file or, failing that, into memory, and hands either form
 * to the TrueType or CFF parsers. Write drives a caller's producer through a RasterFontSink, which
 * marks a short file write as failed, and then runs the producer again into a byte vector.
 */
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

void RasterFontSink::Append(const void* data, size_t length) {
  // After one short write the sink stays failed and drops every later append.
  if (length == 0 || failed_) return;
  if (bytes_) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_->insert(bytes_->end(), p, p + length);
  } else if (std::fwrite(data, 1, length, file_) != length) {
    failed_ = true;
  }
}

bool RasterFontProgram::Write(const std::function<bool(RasterFontSink*)>& produce, RasterFontProgram* out) {
  std::unique_ptr<ByteString> name;
  FILE* file = nullptr;
  if (OpenTempFile(&name, &file, "wb", nullptr)) {
    RasterFontSink sink(file);
    bool produced = false;
    try {
      produced = produce(&sink);
    } catch (...) {
      std::fclose(file);
      RemoveTempFile(name->GetData());
      throw;
    }
    // The close result counts too, since buffered bytes may reach the disk only on fclose.
    const bool closed = std::fclose(file) == 0;
    if (produced && closed && !sink.Failed()) {
      *out = File(name->GetData(), true);
      return true;
    }
    RemoveTempFile(name->GetData());
    // A failing producer means the source is bad, so memory is not tried; a sink or close failure
    // falls through to memory.
    if (!produced) return false;
  }
  // Also reached when no temporary file could be opened; the producer runs again here, so it must
  // start its source over on each call.
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  RasterFontSink sink(bytes.get());
  if (!produce(&sink)) return false;
  *out = Memory(std::move(bytes));
  return true;
}

FontFileTrueType* RasterFontProgram::ParseTrueType(int faceIndex) const {
  if (!bytes) return FileName() ? FontFileTrueType::FromFile(FileName(), faceIndex) : nullptr;
  if (!FitsParser(*bytes)) return nullptr;
  std::unique_ptr<FontFileTrueType> font(
      new FontFileTrueType(bytes->data(), static_cast<int32_t>(bytes->size()), false, faceIndex));
  // A parse that fails its check gives null, and the unique_ptr frees the object.
  return font->IsOk() ? font.release() : nullptr;
}

FontFileCff* RasterFontProgram::ParseCff() const {
  if (!bytes) return FileName() ? FontFileCff::FromFile(FileName()) : nullptr;
  if (!FitsParser(*bytes)) return nullptr;
  return FontFileCff::FromMemory(bytes->data(), static_cast<int32_t>(bytes->size()));
}
