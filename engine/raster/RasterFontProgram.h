// Where the font engine reads a font program from: a file, or bytes in memory where no temporary file could
// be written (a missing or full temporary folder), so that the font still draws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class FontFileCff;
class FontFileTrueType;

// A font program in memory; a face opened from it reads it for as long as the face lives.
using RasterFontBytes = std::shared_ptr<const std::vector<uint8_t>>;

// Where a program being written goes: a temporary file, or memory.
class RasterFontSink {
 public:
  explicit RasterFontSink(FILE* file) : file_(file) {}
  explicit RasterFontSink(std::vector<uint8_t>* bytes) : bytes_(bytes) {}
  void Append(const void* data, size_t length);
  // A write to the file fell short (a full disk): the rest is not written.
  bool Failed() const { return failed_; }

 private:
  FILE* file_ = nullptr;
  std::vector<uint8_t>* bytes_ = nullptr;
  bool failed_ = false;
};

struct RasterFontProgram {
  std::string fileName;  // empty for a program in memory
  // The file is a temporary one, removed by the loader it is handed to or by the font file that keeps it.
  bool temporary = false;
  RasterFontBytes bytes;  // set instead of fileName for a program in memory

  static RasterFontProgram File(const char* fileName, bool temporary) {
    return {fileName ? fileName : "", temporary && fileName, nullptr};
  }
  static RasterFontProgram Memory(RasterFontBytes bytes) { return {std::string(), false, std::move(bytes)}; }
  // A program that produce writes (appending to the sink it is given; false when its source fails) in a new
  // temporary file of its own, or, where none can be made or written whole (a missing or full temporary folder),
  // written again into memory. False, with no file left, when produce fails.
  static bool Write(const std::function<bool(RasterFontSink*)>& produce, RasterFontProgram* out);

  bool InMemory() const { return bytes != nullptr; }
  // The file name, or null for a program in memory.
  const char* FileName() const { return fileName.empty() ? nullptr : fileName.c_str(); }
  // The name of a temporary file to remove with the program, or null.
  const char* TemporaryName() const { return temporary ? FileName() : nullptr; }

  // Parsers of the program (caller owns), or null when it cannot be read or parsed.
  FontFileTrueType* ParseTrueType(int faceIndex) const;
  FontFileCff* ParseCff() const;
};
