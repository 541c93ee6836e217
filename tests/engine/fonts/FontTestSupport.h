// Helpers of the font-file parser tests: expected values from fontTools, font files on this machine, and small
// builders of CFF and sfnt data for the cases no installed font shows.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fonttest {

using Bytes = std::vector<uint8_t>;

// A byte callback over memory, as the identification of embedded streams is fed.
struct ByteSource {
  const Bytes* bytes;
  size_t pos = 0;
  int calls = 0;
  static int Next(void* p) {
    auto* s = static_cast<ByteSource*>(p);
    ++s->calls;
    return s->pos < s->bytes->size() ? (*s->bytes)[s->pos++] : -1;
  }
};

// Lines of the fontTools expectation script, each split at tabs. Empty when the script fails.
std::vector<std::vector<std::string>> RunExpect(const std::string& arguments);

// The whole file (empty when it cannot be read), read in one go.
Bytes ReadFile(const std::string& path);

// Regular files under the folder, recursively, sorted.
std::vector<std::string> FilesUnder(const std::string& folder);

// Font folders of the listed font packages: the system fonts and the Latin Modern OpenType fonts.
std::vector<std::string> FontFolders();

void Append16(Bytes* b, uint32_t v);
void Append32(Bytes* b, uint32_t v);
void Put16(Bytes* b, size_t at, uint32_t v);
void Put32(Bytes* b, size_t at, uint32_t v);
uint32_t Get16(const Bytes& b, size_t at);
uint32_t Get32(const Bytes& b, size_t at);

// CFF pieces.
Bytes CffIndex(const std::vector<Bytes>& entries);
// A DICT integer in its five-byte form, so that offsets can be patched after layout.
Bytes CffInt(int32_t v);
Bytes CffOp(int op);  // 0x0C00 + x for two-byte operators
Bytes Concat(const std::vector<Bytes>& parts);

struct CffSpec {
  std::string name = "Test";
  bool cid = false;
  int glyphs = 4;
  std::vector<std::string> strings;  // String INDEX (SID 391 on)
  Bytes topDictOpening;              // bytes placed before everything else in the Top DICT (for ROS tests)
  int charsetOffset = 0;             // 0, 1, 2 predefined; -1 = the `charset` bytes below
  Bytes charset;
  int encodingOffset = 0;            // 0, 1 predefined; -1 = the `encoding` bytes; -2 = none written
  Bytes encoding;
  Bytes fdSelect;                    // CID only; empty = no FDSelect operator
  int fdCount = 1;                   // CID only; 0 = no FDArray
};
// A whole CFF program with empty charstrings; fails the test program if the layout is impossible.
Bytes BuildCff(const CffSpec& layout);

// sfnt pieces.
struct SfntTable {
  std::string tag;
  Bytes data;
};
// A font file with the tables in the order given (the directory is written in that order).
Bytes BuildSfnt(uint32_t version, const std::vector<SfntTable>& tables);
// A collection of the fonts given, their table offsets moved to where they land.
Bytes Collection(const std::vector<Bytes>& faces);
// The tables of an sfnt file (face 0 or a collection face).
std::vector<SfntTable> ReadSfntTables(const Bytes& file, int face = 0);
// The outline of every glyph of a font, as FreeType reads it unscaled; `advances` gets the advance widths.
struct FaceOutlines {
  bool loaded = false;
  long glyphCount = 0;
  std::map<int, std::string> outlines;  // glyph -> points and tags, in text
  std::map<int, long> advances;
};
FaceOutlines LoadOutlines(const Bytes& file, int face, const std::vector<int>& glyphs);

}  // namespace fonttest
