// Helpers shared by the fuzz targets: parameters taken from the front of an input, reading a decoder to its end
// and a scratch file for the parsers that only read files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/document/PdfLexer.h"
#include "engine/document/PdfMemoryStream.h"
#include "engine/document/PdfParser.h"
#include "engine/document/PdfStream.h"
#include "engine/document/PdfValue.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace fuzz {

// Takes small parameters from the front of the data; what is left is the payload. A short input gives zeros.
class ParameterReader {
 public:
  ParameterReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t Byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  // The high byte first, in sequence: the operands of | may be evaluated in either order.
  uint16_t Word() {
    const uint16_t high = Byte();
    return static_cast<uint16_t>(high << 8 | Byte());
  }
  bool Flag() { return Byte() & 1; }
  // A value in [low, low + span): parameters stay in the range the callers can meet.
  int InRange(int low, int span) { return low + Word() % span; }

  const uint8_t* Rest() const { return data_; }
  size_t RestSize() const { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Reads a decoder chain to its end, mixing block reads, single bytes and peeks, and frees it. The output is
// bounded so that a decoder which expands without end does not make a run slow.
inline void DrainAndDelete(PdfStream* stream, size_t limit = size_t{64} << 20) {
  stream->Reset();
  static uint8_t block[65536];
  size_t total = 0;
  for (unsigned round = 0; total < limit; ++round) {
    if (round % 5 == 1) {
      int peeked = stream->PeekChar();
      if (stream->ReadChar() != peeked) __builtin_trap();  // a peek must agree with the read that follows
      if (peeked < 0) break;
      ++total;
      continue;
    }
    int want = round % 3 == 0 ? 7 : static_cast<int>(sizeof block);
    int n = stream->ReadBlock(block, want);
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  stream->Close();
  delete stream;
}

// Reads a stream value through its filters to its end or to limit bytes.
inline void ReadStream(PdfStream* stream, int limit) {
  stream->Reset();
  uint8_t block[4096];
  for (int total = 0; total < limit;) {
    int n = stream->ReadBlock(block, sizeof block);
    if (n <= 0) break;
    total += n;
  }
  stream->Close();
}

// The first object of the data, parsed as a document's objects are (streams need a direct Length).
inline void ParseFirstObject(const uint8_t* data, size_t size, PdfValue* out) {
  PdfParser parser(nullptr, new PdfLexer(nullptr, new PdfMemoryStream(data, 0, static_cast<int>(size), nullptr)),
                   true);
  parser.ReadValue(out);
}

// A file of this process in the temporary folder that holds the data while it exists.
class ScratchFile {
 public:
  ScratchFile(const void* data, size_t size, const char* suffix = ".bin")
      : path_(platform::TempDir() + "/vellumor-fuzz-" + std::to_string(platform::CurrentProcessId()) + suffix) {
    if (FILE* f = std::fopen(path_.c_str(), "wb")) {
      if (size > 0) std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
  }
  ~ScratchFile() { std::remove(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace fuzz

#include "engine/document/PdfGlobalSettings.h"

namespace fuzz {

// The process-wide engine settings, made once for the whole run as a document user would make them.
inline void UseEngineSettings() {
  static const bool made = (PdfGlobalSettings::AddUser(), true);
  (void)made;
}

}  // namespace fuzz
