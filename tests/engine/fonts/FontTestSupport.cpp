/*
 * Supplies the byte-level helpers the font tests share: running the fontTools helper script and
 * splitting its output, reading files, listing font folders, and big-endian readers and writers.
 * On top of those it builds minimal CFF fonts, sfnt containers and collections from parts, reads
 * sfnt tables back, and renders FreeType outlines as text so fonts can be compared glyph by glyph.
 * BuildCff rests on CffInt and CffIndex, and Collection on the table records BuildSfnt writes.
 */
#include "FontTestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "support/TestSupport.h"

namespace fonttest {

// A non-zero exit returns no lines, so callers' loops check nothing. Each line is split at every
// tab with empty fields kept: "a\t\tb" gives {"a", "", "b"}, and an empty line gives one empty
// field, so l[0] is always present.
std::vector<std::vector<std::string>> RunExpect(const std::string& arguments) {
  std::string out;
  std::string script = testsupport::SourceDir() + "/tests/engine/fonts/fonttools_expect.py";
  if (testsupport::RunCommand("/usr/bin/python3 " + script + " " + arguments, &out) != 0) return {};
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    lines.push_back(fields);
  }
  return lines;
}

// Returns empty when the file cannot be opened, is empty, cannot be sized or reads short, so one
// empty result covers every failure.
Bytes ReadFile(const std::string& path) {
  Bytes b;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return b;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    if (size > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
      b.resize(static_cast<size_t>(size));
      if (std::fread(b.data(), 1, b.size(), f) != b.size()) b.clear();
    }
  }
  std::fclose(f);
  return b;
}

// Errors end the walk quietly and a missing folder gives no files; sorting makes the order the
// same on every run.
std::vector<std::string> FilesUnder(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec)) files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> FontFolders() {
  // Only the folders of the font packages scripts/packages.txt installs, so that the set does not change with
  // whatever else a machine happens to have.
  return {"/usr/share/fonts/truetype/dejavu",      "/usr/share/fonts/truetype/liberation2",
          "/usr/share/fonts/truetype/noto",        "/usr/share/fonts/truetype/droid",
          "/usr/share/fonts/truetype/wqy",         "/usr/share/fonts/opentype/noto",
          "/usr/share/fonts/opentype/urw-base35",  "/usr/share/fonts/type1/urw-base35",
          "/usr/share/fonts/X11/Type1",            "/usr/share/texmf/fonts/opentype/public/lm"};
}

// Writers and readers here are big-endian, as sfnt and CFF store numbers; Append16 and Put16 keep
// only the low 16 bits of v.
void Append16(Bytes* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v >> 8));
  b->push_back(static_cast<uint8_t>(v));
}
void Append32(Bytes* b, uint32_t v) {
  Append16(b, v >> 16);
  Append16(b, v & 0xFFFF);
}
void Put16(Bytes* b, size_t at, uint32_t v) {
  (*b)[at] = static_cast<uint8_t>(v >> 8);
  (*b)[at + 1] = static_cast<uint8_t>(v);
}
void Put32(Bytes* b, size_t at, uint32_t v) {
  Put16(b, at, v >> 16);
  Put16(b, at + 2, v & 0xFFFF);
}
uint32_t Get16(const Bytes& b, size_t at) { return (uint32_t{b[at]} << 8) | b[at + 1]; }
uint32_t Get32(const Bytes& b, size_t at) { return (Get16(b, at) << 16) | Get16(b, at + 2); }

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Writes the CFF INDEX layout: a 2-byte count, offSize, count + 1 offsets starting at 1, then the
// data. total is the last offset and picks offSize; entries of 3 and 5 bytes give total 9, offSize
// 1, offsets 1, 4, 9. No entries gives only the count 0.
Bytes CffIndex(const std::vector<Bytes>& entries) {
  Bytes out;
  Append16(&out, static_cast<uint32_t>(entries.size()));
  if (entries.empty()) return out;
  size_t total = 1;
  for (const Bytes& e : entries) total += e.size();
  int offSize = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;
  out.push_back(static_cast<uint8_t>(offSize));
  size_t offset = 1;
  auto put = [&](size_t v) {
    for (int i = offSize - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(offset);
  for (const Bytes& e : entries) {
    offset += e.size();
    put(offset);
  }
  for (const Bytes& e : entries) out.insert(out.end(), e.begin(), e.end());
  return out;
}

// Always uses the five-byte operand form (29 and four big-endian bytes), so a dict's size never
// depends on its values; BuildCff relies on this to size the top dict before offsets are known.
Bytes CffInt(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  return {29, static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
          static_cast<uint8_t>(u)};
}

// Operators from 0x0C00 up are two-byte escapes: 0x0C1E becomes 12 30.
Bytes CffOp(int op) {
  if (op >= 0x0C00) return {12, static_cast<uint8_t>(op - 0x0C00)};
  return {static_cast<uint8_t>(op)};
}

// Lays out header, name, top dict, strings and an empty global subr index, then whichever charset,
// encoding and FDSelect blobs are placed, the charstrings, the FDArray and the private dicts. The
// top dict is built once with zero offsets to learn its size, place hands each later block its
// offset, and the top dict is rebuilt with the real ones.
Bytes BuildCff(const CffSpec& layout) {
  const Bytes privateDict = Concat({CffInt(500), CffOp(20)});
  const int fdCount = layout.cid ? layout.fdCount : 0;
  std::vector<Bytes> strings;
  for (const std::string& s : layout.strings) strings.emplace_back(s.begin(), s.end());
  Bytes nameIndex = CffIndex({Bytes(layout.name.begin(), layout.name.end())});
  Bytes stringIndex = CffIndex(strings);
  Bytes gsubrIndex = CffIndex({});
  std::vector<Bytes> glyphs(static_cast<size_t>(layout.glyphs), Bytes{14});
  Bytes charStrings = CffIndex(glyphs);

  struct Layout {
    int32_t charset = 0, encoding = 0, fdSelect = 0, charStrings = 0, fdArray = 0, privates = 0;
  };
  auto topDict = [&](const Layout& l) {
    Bytes d = layout.topDictOpening;
    if (layout.cid && layout.topDictOpening.empty())
      d = Concat({CffInt(391 + static_cast<int32_t>(layout.strings.size())), CffInt(0), CffInt(0), CffOp(0x0C1E)});
    d = Concat({d, CffInt(3), CffOp(2)});  // FullName "exclam": any SID will do
    // charsetOffset 0 leaves the operator out, -1 places layout.charset after the indexes, and any
    // other value is written as given; encodingOffset works the same, with -2 also leaving it out.
    if (layout.charsetOffset != 0) d = Concat({d, CffInt(l.charset), CffOp(15)});
    if (!layout.cid && layout.encodingOffset != 0 && layout.encodingOffset != -2)
      d = Concat({d, CffInt(l.encoding), CffOp(16)});
    d = Concat({d, CffInt(l.charStrings), CffOp(17)});
    // Only non-CID fonts point at a private dict from the top dict; CID fonts reach theirs through
    // the FDArray entries.
    if (!layout.cid) d = Concat({d, CffInt(static_cast<int32_t>(privateDict.size())), CffInt(l.privates), CffOp(18)});
    if (fdCount > 0) d = Concat({d, CffInt(l.fdArray), CffOp(0x0C24)});
    if (layout.cid && !layout.fdSelect.empty()) d = Concat({d, CffInt(l.fdSelect), CffOp(0x0C25)});
    return d;
  };
  auto fdArray = [&](const Layout& l) {
    std::vector<Bytes> fds;
    for (int i = 0; i < fdCount; ++i) {
      int32_t at = l.privates + i * static_cast<int32_t>(privateDict.size());
      fds.push_back(Concat({CffInt(static_cast<int32_t>(privateDict.size())), CffInt(at), CffOp(18)}));
    }
    return CffIndex(fds);
  };
  Layout l;
  // 4 is the header length; the all-zero top dict has the same size as the final one because every
  // operand is five bytes.
  size_t pos = 4 + nameIndex.size() + CffIndex({topDict(l)}).size() + stringIndex.size() + gsubrIndex.size();
  auto place = [&pos](int32_t* field, size_t size) {
    *field = static_cast<int32_t>(pos);
    pos += size;
  };
  if (layout.charsetOffset == -1) place(&l.charset, layout.charset.size()); else l.charset = layout.charsetOffset;
  if (layout.encodingOffset == -1) place(&l.encoding, layout.encoding.size()); else l.encoding = layout.encodingOffset;
  if (layout.cid && !layout.fdSelect.empty()) place(&l.fdSelect, layout.fdSelect.size());
  place(&l.charStrings, charStrings.size());
  // The FDArray is placed even with no FDs, where its index is just the 2-byte count.
  place(&l.fdArray, fdArray(l).size());
  l.privates = static_cast<int32_t>(pos);
  Bytes out = Concat({Bytes{1, 0, 4, 4}, nameIndex, CffIndex({topDict(l)}), stringIndex, gsubrIndex});
  if (layout.charsetOffset == -1) out = Concat({out, layout.charset});
  if (layout.encodingOffset == -1) out = Concat({out, layout.encoding});
  if (layout.cid && !layout.fdSelect.empty()) out = Concat({out, layout.fdSelect});
  out = Concat({out, charStrings, fdArray(l)});
  for (int i = 0; i < (layout.cid ? fdCount : 1); ++i) out = Concat({out, privateDict});
  return out;
}

// Writes the sfnt offset table, one 16-byte record per table, then the table data. log2 is the
// largest k with 2^k <= n; for 5 tables it is 2, so searchRange is 64 and rangeShift 80 - 64 = 16.
Bytes BuildSfnt(uint32_t version, const std::vector<SfntTable>& tables) {
  Bytes out;
  Append32(&out, version);
  uint32_t n = static_cast<uint32_t>(tables.size());
  uint32_t log2 = 0;
  while ((2u << log2) <= n) ++log2;
  Append16(&out, n);
  Append16(&out, 16u << log2);
  Append16(&out, log2);
  Append16(&out, 16 * n - (16u << log2));
  size_t offset = 12 + 16 * tables.size();
  for (const SfntTable& t : tables) {
    uint32_t tag = 0;
    for (int i = 0; i < 4; ++i) tag = (tag << 8) | static_cast<uint8_t>(i < static_cast<int>(t.tag.size()) ? t.tag[i] : ' ');
    uint32_t sum = 0;
    // Checksum of the data as big-endian 32-bit words, a last partial word padded with zero bytes.
    for (size_t i = 0; i < t.data.size(); ++i) sum += uint32_t{t.data[i]} << (24 - 8 * (i & 3));
    Append32(&out, tag);
    Append32(&out, sum);
    Append32(&out, static_cast<uint32_t>(offset));
    Append32(&out, static_cast<uint32_t>(t.data.size()));
    // Each table starts on a 4-byte boundary, matching the zero padding added below.
    offset += (t.data.size() + 3) & ~size_t{3};
  }
  for (const SfntTable& t : tables) {
    out.insert(out.end(), t.data.begin(), t.data.end());
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

// Writes a ttcf header (version 1.0, face count, one offset per face) and then the faces. Table
// offsets count from the start of the file, so each face's record offsets are moved by where the
// face starts; faces must have their directory at 0, as BuildSfnt writes it.
Bytes Collection(const std::vector<Bytes>& faces) {
  Bytes out;
  Append32(&out, 0x74746366);
  Append32(&out, 0x00010000);
  Append32(&out, static_cast<uint32_t>(faces.size()));
  size_t offset = 12 + 4 * faces.size();
  std::vector<size_t> starts;
  for (const Bytes& f : faces) {
    starts.push_back(offset);
    Append32(&out, static_cast<uint32_t>(offset));
    offset += f.size();
  }
  for (size_t i = 0; i < faces.size(); ++i) {
    Bytes f = faces[i];
    for (uint32_t k = 0; k < Get16(f, 4); ++k) {
      size_t rec = 12 + 16 * k;
      fonttest::Put32(&f, rec + 8, Get32(f, rec + 8) + static_cast<uint32_t>(starts[i]));
    }
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}

std::vector<SfntTable> ReadSfntTables(const Bytes& file, int face) {
  size_t dir = 0;
  // Only a collection has a per-face directory offset; for a plain sfnt the directory is at 0 and
  // face is ignored.
  if (file.size() >= 16 && Get32(file, 0) == 0x74746366) dir = Get32(file, 12 + 4 * static_cast<size_t>(face));
  std::vector<SfntTable> tables;
  uint32_t n = Get16(file, dir + 4);
  for (uint32_t i = 0; i < n; ++i) {
    size_t rec = dir + 12 + 16 * i;
    uint32_t tag = Get32(file, rec), offset = Get32(file, rec + 8), length = Get32(file, rec + 12);
    std::string name;
    for (int k = 3; k >= 0; --k) name.push_back(static_cast<char>(tag >> (8 * k)));
    tables.push_back({name, Bytes(file.begin() + offset, file.begin() + offset + length)});
  }
  return tables;
}

// loaded stays false when FreeType cannot start or the face cannot be opened. Glyphs at or past
// num_glyphs get no entry; one that fails to load is recorded as "error" with no advance.
// Otherwise the text lists each point as x,y and its on-curve bit, a '|', then each contour's last
// point index, in unscaled font units.
FaceOutlines LoadOutlines(const Bytes& file, int face, const std::vector<int>& glyphs) {
  FaceOutlines result;
  FT_Library library;
  if (FT_Init_FreeType(&library)) return result;
  FT_Face ftFace;
  if (FT_New_Memory_Face(library, file.data(), static_cast<FT_Long>(file.size()), face, &ftFace) == 0) {
    result.loaded = true;
    result.glyphCount = ftFace->num_glyphs;
    for (int g : glyphs) {
      if (g >= ftFace->num_glyphs) continue;
      std::ostringstream text;
      if (FT_Load_Glyph(ftFace, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) {
        text << "error";
      } else {
        const FT_Outline& o = ftFace->glyph->outline;
        for (int i = 0; i < o.n_points; ++i) text << o.points[i].x << ',' << o.points[i].y << ',' << (o.tags[i] & 1) << ' ';
        text << '|';
        for (int i = 0; i < o.n_contours; ++i) text << o.contours[i] << ' ';
        result.advances[g] = ftFace->glyph->metrics.horiAdvance;
      }
      result.outlines[g] = text.str();
    }
    FT_Done_Face(ftFace);
  }
  FT_Done_FreeType(library);
  return result;
}

}  // namespace fonttest
