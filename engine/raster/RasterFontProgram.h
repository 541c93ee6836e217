// Where the font engine reads a font program from: a file, or bytes in memory where no temporary file could
// be written (a missing or full temporary folder), so that the font still draws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FontFileCff;
class FontFileTrueType;

// A font program in memory; a face opened from it reads it for as long as the face lives.
using RasterFontBytes = std::shared_ptr<const std::vector<uint8_t>>;

struct RasterFontProgram {
  std::string fileName;  // empty for a program in memory
  // The file is a temporary one, removed by the loader it is handed to or by the font file that keeps it.
  bool temporary = false;
  RasterFontBytes bytes;  // set instead of fileName for a program in memory

  static RasterFontProgram File(const char* fileName, bool temporary) {
    return {fileName ? fileName : "", temporary && fileName, nullptr};
  }
  static RasterFontProgram Memory(RasterFontBytes bytes) { return {std::string(), false, std::move(bytes)}; }
  // The program in a new temporary file of its own, or, where none can be made or written whole (a missing
  // or full temporary folder), in memory.
  static RasterFontProgram Keep(RasterFontBytes bytes);

  bool InMemory() const { return bytes != nullptr; }
  // The file name, or null for a program in memory.
  const char* FileName() const { return fileName.empty() ? nullptr : fileName.c_str(); }
  // The name of a temporary file to remove with the program, or null.
  const char* TemporaryName() const { return temporary ? FileName() : nullptr; }

  // Parsers of the program (caller owns), or null when it cannot be read or parsed.
  FontFileTrueType* ParseTrueType(int faceIndex) const;
  FontFileCff* ParseCff() const;
};
