#include "engine/fonts/FontFileTrueType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "FontTestSupport.h"
#include "base/CheckedAlloc.h"
#include "engine/fonts/FontFileIdentify.h"
#include "support/TestSupport.h"

using fonttest::Append16;
using fonttest::Append32;
using fonttest::Bytes;
using fonttest::Get16;
using fonttest::Get32;
using fonttest::SfntTable;

namespace {

// Outline maps compared glyph by glyph, so that a failure names the glyphs that differ.
void ExpectSameOutlines(const std::map<int, std::string>& got, const std::map<int, std::string>& want) {
  EXPECT_EQ(got.size(), want.size());
  int reported = 0;
  for (const auto& [glyph, outline] : want) {
    auto it = got.find(glyph);
    if ((it == got.end() || it->second != outline) && ++reported <= 5) {
      ADD_FAILURE() << "glyph " << glyph << " differs";
    }
  }
}

// ---- Building small fonts ---------------------------------------------------------------------------------

// A one-contour box whose size depends on the glyph: 34 bytes.
Bytes BoxGlyph(int g) {
  int size = 100 + 10 * g;
  Bytes b;
  Append16(&b, 1);
  for (int v : {0, 0, size, size}) Append16(&b, static_cast<uint32_t>(v));
  Append16(&b, 3);  // last point of the contour
  Append16(&b, 0);  // no instructions
  for (int i = 0; i < 4; ++i) b.push_back(0x01);  // on curve, 16-bit deltas
  for (int dx : {0, size, 0, -size}) Append16(&b, static_cast<uint32_t>(dx) & 0xFFFF);
  for (int dy : {0, 0, size, 0}) Append16(&b, static_cast<uint32_t>(dy) & 0xFFFF);
  return b;
}

Bytes Head(int locaFormat) {
  Bytes h(54, 0);
  fonttest::Put32(&h, 0, 0x00010000);
  fonttest::Put32(&h, 12, 0x5F0F3CF5);  // magic
  fonttest::Put16(&h, 18, 1000);        // unitsPerEm
  fonttest::Put16(&h, 40, 1000);        // xMax
  fonttest::Put16(&h, 42, 1000);        // yMax
  fonttest::Put16(&h, 50, static_cast<uint32_t>(locaFormat));
  return h;
}

Bytes Hhea(int longMetrics) {
  Bytes h(36, 0);
  fonttest::Put32(&h, 0, 0x00010000);
  fonttest::Put16(&h, 4, 800);
  fonttest::Put16(&h, 34, static_cast<uint32_t>(longMetrics));
  return h;
}

Bytes Maxp(int glyphs) {
  Bytes m;
  Append32(&m, 0x00005000);
  Append16(&m, static_cast<uint32_t>(glyphs));
  return m;
}

Bytes Cmap(const std::vector<std::pair<std::pair<int, int>, Bytes>>& subtables) {
  Bytes b;
  Append16(&b, 0);
  Append16(&b, static_cast<uint32_t>(subtables.size()));
  uint32_t offset = 4 + 8 * static_cast<uint32_t>(subtables.size());
  for (const auto& [ids, data] : subtables) {
    Append16(&b, static_cast<uint32_t>(ids.first));
    Append16(&b, static_cast<uint32_t>(ids.second));
    Append32(&b, offset);
    offset += static_cast<uint32_t>(data.size());
  }
  for (const auto& s : subtables) b.insert(b.end(), s.second.begin(), s.second.end());
  return b;
}

struct Segment {
  int start, end, delta, rangeOffset;
};
// Format 4 from segments; `glyphIds` follows the idRangeOffset array.
Bytes Format4(const std::vector<Segment>& segments, const std::vector<int>& glyphIds = {}) {
  Bytes b;
  uint32_t n = static_cast<uint32_t>(segments.size());
  Append16(&b, 4);
  Append16(&b, 16 + 8 * n + 2 * static_cast<uint32_t>(glyphIds.size()));
  Append16(&b, 0);
  Append16(&b, 2 * n);
  Append16(&b, 0);
  Append16(&b, 0);
  Append16(&b, 0);
  for (const Segment& s : segments) Append16(&b, static_cast<uint32_t>(s.end));
  Append16(&b, 0);
  for (const Segment& s : segments) Append16(&b, static_cast<uint32_t>(s.start));
  for (const Segment& s : segments) Append16(&b, static_cast<uint32_t>(s.delta) & 0xFFFF);
  for (const Segment& s : segments) Append16(&b, static_cast<uint32_t>(s.rangeOffset));
  for (int g : glyphIds) Append16(&b, static_cast<uint32_t>(g));
  return b;
}

Bytes Format0(int shift) {
  Bytes b;
  Append16(&b, 0);
  Append16(&b, 262);
  Append16(&b, 0);
  for (int i = 0; i < 256; ++i) b.push_back(static_cast<uint8_t>((i + shift) & 0xFF));
  return b;
}

// A format 2 subtable: sub-header 0 maps one-byte codes 0x20..0x21 to glyphs 3 and 4, sub-header 1 (lead
// byte 0x81) maps trail bytes 0x40..0x41 to 4 + 1 and 5 + 1.
Bytes Format2() {
  Bytes b;
  Append16(&b, 2);
  Append16(&b, 6 + 512 + 16 + 8);
  Append16(&b, 0);
  for (int i = 0; i < 256; ++i) Append16(&b, i == 0x81 ? 8 : 0);
  // Sub-headers: first code, count, delta, range offset (from the offset field to the glyph entries).
  Append16(&b, 0x20), Append16(&b, 2), Append16(&b, 0), Append16(&b, 2 + 8);
  Append16(&b, 0x40), Append16(&b, 2), Append16(&b, 1), Append16(&b, 2 + 4);
  for (int g : {3, 4, 4, 5}) Append16(&b, static_cast<uint32_t>(g));
  return b;
}

Bytes Format6(int first, const std::vector<int>& glyphs) {
  Bytes b;
  Append16(&b, 6);
  Append16(&b, 10 + 2 * static_cast<uint32_t>(glyphs.size()));
  Append16(&b, 0);
  Append16(&b, static_cast<uint32_t>(first));
  Append16(&b, static_cast<uint32_t>(glyphs.size()));
  for (int g : glyphs) Append16(&b, static_cast<uint32_t>(g));
  return b;
}

Bytes PostV2(const std::vector<int>& indexes, const std::vector<std::string>& strings) {
  Bytes b(32, 0);
  fonttest::Put32(&b, 0, 0x00020000);
  Append16(&b, static_cast<uint32_t>(indexes.size()));
  for (int i : indexes) Append16(&b, static_cast<uint32_t>(i));
  for (const std::string& s : strings) {
    b.push_back(static_cast<uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
  }
  return b;
}

struct FontSpec {
  int glyphs = 10;
  int locaFormat = 1;
  int longMetrics = -1;  // -1: every glyph
  bool reversedGlyf = false;
  bool cmap = true, name = true, post = true, os2 = true;
  std::vector<int> glyphSizes;  // when set, glyph g is that many bytes of padding instead of a box
};

Bytes Os2() {
  Bytes b(86, 0);
  fonttest::Put16(&b, 0, 1);
  return b;
}

// The tables of a small TrueType font, in tag order.
std::vector<SfntTable> FontTables(const FontSpec& s) {
  std::vector<Bytes> glyphs;
  for (int g = 0; g < s.glyphs; ++g) {
    glyphs.push_back(g < static_cast<int>(s.glyphSizes.size()) && s.glyphSizes[g] >= 0
                         ? Bytes(static_cast<size_t>(s.glyphSizes[g]), 0)
                         : BoxGlyph(g));
  }
  std::vector<int> order(static_cast<size_t>(s.glyphs));
  for (int g = 0; g < s.glyphs; ++g) order[g] = s.reversedGlyf ? s.glyphs - 1 - g : g;
  Bytes glyf;
  std::vector<uint32_t> offsets(static_cast<size_t>(s.glyphs) + 1);
  for (int g : order) {
    offsets[g] = static_cast<uint32_t>(glyf.size());
    glyf.insert(glyf.end(), glyphs[g].begin(), glyphs[g].end());
  }
  offsets[s.glyphs] = static_cast<uint32_t>(glyf.size());
  Bytes loca;
  for (uint32_t o : offsets) {
    if (s.locaFormat) {
      Append32(&loca, o);
    } else {
      Append16(&loca, o / 2);
    }
  }
  int longMetrics = s.longMetrics < 0 ? s.glyphs : s.longMetrics;
  Bytes hmtx;
  for (int g = 0; g < s.glyphs; ++g) {
    if (g < longMetrics) Append16(&hmtx, static_cast<uint32_t>(500 + g));
    Append16(&hmtx, static_cast<uint32_t>(g));  // left side bearing
  }
  std::vector<SfntTable> t;
  if (s.os2) t.push_back({"OS/2", Os2()});
  if (s.cmap) t.push_back({"cmap", Cmap({{{3, 1}, Format4({{65, 65 + s.glyphs - 2, 1 - 65, 0}, {0xFFFF, 0xFFFF, 1, 0}})}})});
  t.push_back({"glyf", glyf});
  t.push_back({"head", Head(s.locaFormat)});
  t.push_back({"hhea", Hhea(longMetrics)});
  t.push_back({"hmtx", hmtx});
  t.push_back({"loca", loca});
  t.push_back({"maxp", Maxp(s.glyphs)});
  if (s.name) t.push_back({"name", Bytes{0, 0, 0, 0, 0, 6}});
  if (s.post) t.push_back({"post", PostV2({0, 36, 37}, {})});
  return t;
}

Bytes BuildFont(const FontSpec& s) { return fonttest::BuildSfnt(0x00010000, FontTables(s)); }

// A parser with the bytes it borrows.
struct Parsed {
  std::unique_ptr<Bytes> bytes;
  std::unique_ptr<FontFileTrueType> font;
  FontFileTrueType* operator->() const { return font.get(); }
};

Parsed Parse(const Bytes& b, int face = 0) {
  Parsed p{std::make_unique<Bytes>(b), nullptr};
  p.font = std::make_unique<FontFileTrueType>(p.bytes->data(), static_cast<int32_t>(p.bytes->size()), false, face);
  return p;
}

Bytes Repaired(const FontFileTrueType& font) {
  Bytes out;
  font.WriteRepaired(
      [](void* data, const char* bytes, int n) { static_cast<Bytes*>(data)->insert(static_cast<Bytes*>(data)->end(), bytes, bytes + n); },
      &out, nullptr, nullptr);
  return out;
}

// The TrueType checksum rules hold: each table's own sum, and the whole file summing to 0xB1B0AFBA.
void ExpectChecksums(const Bytes& file) {
  auto sum = [&](size_t from, size_t n) {
    uint32_t s = 0;
    for (size_t i = 0; i < n; ++i) s += uint32_t{file[from + i]} << (24 - 8 * (i & 3));
    return s;
  };
  ASSERT_EQ(file.size() % 4, 0u);
  EXPECT_EQ(sum(0, file.size()), 0xB1B0AFBAu);
  uint32_t n = Get16(file, 4);
  uint32_t previous = 0;
  for (uint32_t i = 0; i < n; ++i) {
    size_t rec = 12 + 16 * i;
    uint32_t tag = Get32(file, rec), checksum = Get32(file, rec + 4), offset = Get32(file, rec + 8),
             length = Get32(file, rec + 12);
    EXPECT_GT(tag, previous) << "directory sorted by tag";
    previous = tag;
    EXPECT_EQ(offset % 4, 0u);
    uint32_t s = sum(offset, length);
    if (tag == 0x68656164) s -= Get32(file, offset + 8);  // head, without checkSumAdjustment
    EXPECT_EQ(s, checksum) << "table " << i;
  }
}

std::vector<int> AllGlyphs(int n) {
  std::vector<int> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[i] = i;
  return v;
}

// ---- Parsing --------------------------------------------------------------------------------------------------

TEST(FontFileTrueType, ReadsTheDirectoryAndHead) {
  auto p = Parse(BuildFont(FontSpec()));
  ASSERT_TRUE(p->IsOk());
  EXPECT_FALSE(p->IsOpenTypeCff());
  EXPECT_EQ(p->GetGlyphCount(), 10);
  EXPECT_EQ(p->GetLocaFormat(), 1);
  EXPECT_EQ(p->GetBBox()[2], 1000);
  EXPECT_EQ(p->GetTableCount(), 10);
  int count = 5;
  EXPECT_EQ(p->GetCffCidToGlyphMap(&count), nullptr);
  EXPECT_EQ(count, 0);

  struct Case {
    const char* what;
    std::string tag;
    size_t keep;  // bytes of the table kept
    bool ok;
  };
  const Case cases[] = {
      {"head of 53 bytes", "head", 53, false}, {"hhea of 35 bytes", "hhea", 35, false},
      {"maxp of 5 bytes", "maxp", 5, false},   {"no hmtx", "hmtx", 0, false},
      {"no glyf", "glyf", 0, false},           {"no loca", "loca", 0, false},
      {"no cmap", "cmap", 0, true},            {"no post", "post", 0, true},
  };
  for (const Case& c : cases) {
    auto tables = FontTables(FontSpec());
    for (auto it = tables.begin(); it != tables.end(); ++it) {
      if (it->tag != c.tag) continue;
      if (c.keep == 0) {
        tables.erase(it);
      } else {
        it->data.resize(c.keep);
      }
      break;
    }
    EXPECT_EQ(Parse(fonttest::BuildSfnt(0x00010000, tables))->IsOk(), c.ok) << c.what;
  }

  // A record reaching past the end of the file is dropped: a required table is then missing.
  Bytes font = BuildFont(FontSpec());
  Bytes bad = font;
  fonttest::Put32(&bad, 12 + 16 * 4 + 12, 0x10000000);  // head's length
  EXPECT_FALSE(Parse(bad)->IsOk());
  bad = font;
  fonttest::Put32(&bad, 12 + 16 * 9 + 12, 0xFFFFFFF0);  // post's length
  auto noPost = Parse(bad);
  ASSERT_TRUE(noPost->IsOk());
  EXPECT_EQ(noPost->GetTableCount(), 9);
  EXPECT_EQ(noPost->MapNameToGlyph("A"), 0);

  // A loca entry past the end of the file makes the font unusable; a short loca lowers the glyph count.
  auto tables = FontTables(FontSpec());
  fonttest::Put32(&tables[6].data, 8, 0x7FFFFFF0);
  EXPECT_FALSE(Parse(fonttest::BuildSfnt(0x00010000, tables))->IsOk());
  tables = FontTables(FontSpec());
  tables[6].data.resize(4 * 6);
  auto shortLoca = Parse(fonttest::BuildSfnt(0x00010000, tables));
  ASSERT_TRUE(shortLoca->IsOk());
  EXPECT_EQ(shortLoca->GetGlyphCount(), 5);
}

TEST(FontFileTrueType, CollectionFaces) {
  FontSpec a, b;
  a.glyphs = 5;
  b.glyphs = 7;
  Bytes ttc = fonttest::Collection({BuildFont(a), BuildFont(b)});
  EXPECT_EQ(Parse(ttc, 0)->GetGlyphCount(), 5);
  auto second = Parse(ttc, 1);
  ASSERT_TRUE(second->IsOk());
  EXPECT_TRUE(second->IsCollection());
  EXPECT_EQ(second->GetGlyphCount(), 7);
  EXPECT_EQ(second->MapCodeToGlyph(0, 'A' + 5), 6);
  EXPECT_FALSE(Parse(ttc, 2)->IsOk());
  EXPECT_FALSE(Parse(ttc, -1)->IsOk());
  EXPECT_FALSE(Parse(BuildFont(a), 1)->IsOk());  // a single font has only face 0

  testsupport::ScratchDir dir;
  testsupport::WriteFileBytes(dir.File("two.ttc"), ttc.data(), ttc.size());
  std::unique_ptr<FontFileTrueType> fromFile(FontFileTrueType::FromFile(dir.File("two.ttc").c_str(), 1));
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromFile->GetGlyphCount(), 7);
  EXPECT_EQ(FontFileTrueType::FromFile(dir.File("two.ttc").c_str(), 2), nullptr);
  EXPECT_EQ(FontFileTrueType::FromFile(dir.File("none.ttc").c_str()), nullptr);

  // The face is written alone, as a plain TrueType font.
  Bytes alone = Repaired(*second.font);
  ASSERT_FALSE(alone.empty());
  EXPECT_EQ(Get32(alone, 0), 0x00010000u);
  ExpectChecksums(alone);
  auto reread = Parse(alone);
  ASSERT_TRUE(reread->IsOk());
  EXPECT_EQ(reread->GetGlyphCount(), 7);
  auto outlines = fonttest::LoadOutlines(alone, 0, AllGlyphs(7));
  auto original = fonttest::LoadOutlines(ttc, 1, AllGlyphs(7));
  ASSERT_TRUE(outlines.loaded);
  ExpectSameOutlines(outlines.outlines, original.outlines);
}

TEST(FontFileTrueType, CmapLookups) {
  auto tables = FontTables(FontSpec());
  tables[1].data = Cmap({
      {{1, 0}, Format0(3)},
      {{3, 1}, Format4({{0x20, 0x22, 10, 0}, {0x41, 0x43, 0, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {7, 0, 9})},
      {{3, 0}, Format6(0xF041, {4, 5, 6})},
      {{0, 3}, Format4({})},
      // Format 12: groups 0x41..0x43 from glyph 20 and 0x1F600..0x1F601 from glyph 30.
      {{3, 10}, Bytes{0, 12, 0, 0, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0x41, 0, 0, 0, 0x43, 0, 0, 0, 20,
                      0, 1, 0xF6, 0, 0, 1, 0xF6, 1, 0, 0, 0, 30}},
      // Format 13: 0x4E00..0x4E10 all glyph 8.
      {{3, 10}, Bytes{0, 13, 0, 0, 0, 0, 0, 28, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x4E, 0, 0, 0, 0x4E, 0x10, 0, 0, 0, 8}},
      // Format 10: two codes from 0x10000, glyphs 11 and 12.
      {{3, 10}, Bytes{0, 10, 0, 0, 0, 0, 0, 24, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 11, 0, 12}},
      // Format 2: one-byte codes 0x20..0x21 through sub-header 0 (glyphs 3, 4); lead byte 0x81 through
      // sub-header 1, trail bytes 0x40..0x41 (glyphs 5 and 6 after a delta of 1).
      {{3, 3}, Format2()},
  });
  auto p = Parse(fonttest::BuildSfnt(0x00010000, tables));
  ASSERT_TRUE(p->IsOk());
  ASSERT_EQ(p->GetCmapCount(), 8);
  EXPECT_EQ(p->GetCmapPlatform(1), 3);
  EXPECT_EQ(p->GetCmapEncoding(1), 1);
  EXPECT_EQ(p->GetCmapFormat(2), 6);
  struct Case {
    int cmap, code, glyph;
  };
  const Case cases[] = {
      {0, 0, 3},      {0, 255, 2},      {0, 256, 0},      {0, -1, 0},      // format 0 wraps its bytes
      {1, 0x1F, 0},   {1, 0x20, 42},    {1, 0x22, 44},                     // idDelta
      {1, 0x41, 7},   {1, 0x42, 0},     {1, 0x43, 9},                      // glyph array, 0 stays 0
      {1, 0x44, 0},   {1, 0xFFFF, 0},   {1, 0x10000, 0},                   // 0xFFFF + 1 wraps to glyph 0
      {2, 0xF040, 0}, {2, 0xF041, 4},   {2, 0xF043, 6}, {2, 0xF044, 0},    // format 6 range
      {3, 0x41, 0},                                                        // no segments at all
      {4, 0x40, 0},   {4, 0x41, 20},    {4, 0x43, 22},  {4, 0x44, 0},      // format 12 groups
      {4, 0x1F5FF, 0}, {4, 0x1F601, 31}, {4, 0x7FFFFFFF, 0},
      {5, 0x4DFF, 0}, {5, 0x4E00, 8},   {5, 0x4E10, 8}, {5, 0x4E11, 0},    // format 13: one glyph a group
      {6, 0xFFFF, 0}, {6, 0x10000, 11}, {6, 0x10001, 12}, {6, 0x10002, 0}, // format 10
      {7, 0x20, 3},   {7, 0x21, 4},     {7, 0x22, 0},                      // format 2, one byte
      {7, 0x8140, 5}, {7, 0x8141, 6},   {7, 0x8142, 0}, {7, 0x81, 0},      // two bytes; a lead byte alone
      {7, 0x8240, 0},                                                      // a lead byte without a header
      {8, 0x41, 0},   {-1, 0x41, 0},                                       // out of range indexes
  };
  for (const Case& c : cases) EXPECT_EQ(p->MapCodeToGlyph(c.cmap, c.code), c.glyph) << c.cmap << " " << c.code;
}

TEST(FontFileTrueType, PostNames) {
  struct Case {
    const char* what;
    Bytes post;
    std::vector<std::pair<const char*, int>> lookups;
  };
  Bytes v1(32, 0), v25(32, 0), v3(32, 0);
  fonttest::Put32(&v1, 0, 0x00010000);
  fonttest::Put32(&v25, 0, 0x00025000);
  fonttest::Put32(&v3, 0, 0x00030000);
  Append16(&v25, 10);
  for (int8_t offset : {0, 35, 35, -3, 100, -128, 0, 0, 0, 0}) v25.push_back(static_cast<uint8_t>(offset));
  Bytes cut = PostV2({0, 258, 259}, {"one"});
  cut.push_back(40);  // a second string that runs past the end of the file
  const Case cases[] = {
      {"version 1: the Macintosh order", v1, {{".notdef", 0}, {"A", 36}, {"dcroat", 257}, {"nope", 0}}},
      {"version 2: the last glyph named wins", PostV2({0, 258, 3, 36, 259, 5, 6, 36, 258, 3}, {"alpha", "beta"}),
       {{"alpha", 8}, {"A", 7}, {"beta", 4}, {"space", 9}, {"B", 0}}},
      {"version 2: a string past the end drops every name", cut, {{"one", 0}, {".notdef", 0}}},
      {"version 2.5: offsets after the glyph count", v25, {{".notdef", 3}, {"A", 1}, {"B", 2}, {"exclam", 0}}},
      {"version 3: no names", v3, {{"A", 0}}},
  };
  for (const Case& c : cases) {
    auto tables = FontTables(FontSpec());
    tables.back().data = c.post;
    // The post table goes last so that a string can reach past the end of the file.
    auto p = Parse(fonttest::BuildSfnt(0x00010000, tables));
    ASSERT_TRUE(p->IsOk()) << c.what;
    for (const auto& [name, glyph] : c.lookups) EXPECT_EQ(p->MapNameToGlyph(name), glyph) << c.what << " " << name;
  }
}

// A name of the font's own is length-prefixed: when it is the last byte of the file, the structure check (which
// runs in the sanitizer build) must not read on past it looking for a terminator.
TEST(FontFileTrueType, AGlyphNameAtTheVeryEndOfTheFileStaysInside) {
  auto tables = FontTables({});  // the default layout
  tables.back().data = PostV2({0, 258}, {"abcde"});  // 44 bytes: no padding follows the table
  Bytes font = fonttest::BuildSfnt(0x00010000, tables);
  ASSERT_EQ(font.back(), 'e');
  auto p = Parse(font);  // an exactly sized copy, so a read past the end is caught
  ASSERT_TRUE(p->IsOk());
  EXPECT_EQ(p->MapNameToGlyph("abcde"), 1);
  EXPECT_EQ(p->MapNameToGlyph("abcd"), 0);
  p->Validate();
}

// ---- Rewriting ------------------------------------------------------------------------------------------------

TEST(FontFileTrueType, SoundFontsAreWrittenUnchanged) {
  Bytes font = BuildFont(FontSpec());
  auto p = Parse(font);
  EXPECT_EQ(Repaired(*p.font), font);

  // An OpenType font with CFF outlines writes nothing.
  auto tables = FontTables(FontSpec());
  tables.erase(tables.begin() + 6);  // loca
  tables.erase(tables.begin() + 2);  // glyf
  tables.insert(tables.begin(), {"CFF ", Bytes{1, 0, 4, 4}});
  auto cff = Parse(fonttest::BuildSfnt(0x4F54544F, tables));
  ASSERT_TRUE(cff->IsOk());
  EXPECT_TRUE(cff->IsOpenTypeCff());
  EXPECT_TRUE(Repaired(*cff.font).empty());
}

TEST(FontFileTrueType, RepairsSmallFonts) {
  struct Case {
    const char* what;
    FontSpec layout;
  };
  auto layout = [](auto change) {
    FontSpec s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"no OS/2", layout([](FontSpec& s) { s.os2 = false; })},
      {"no cmap, name, post or OS/2", layout([](FontSpec& s) { s.cmap = s.name = s.post = s.os2 = false; })},
      {"unsorted loca", layout([](FontSpec& s) { s.reversedGlyf = true; })},
      {"unsorted short loca", layout([](FontSpec& s) { s.reversedGlyf = true, s.locaFormat = 0; })},
      {"one long metric for ten glyphs", layout([](FontSpec& s) { s.longMetrics = 1; })},
      {"everything at once", layout([](FontSpec& s) { s.reversedGlyf = true, s.longMetrics = 3, s.post = false; })},
  };
  const Bytes reference = BuildFont(FontSpec());
  const auto want = fonttest::LoadOutlines(reference, 0, AllGlyphs(10));
  ASSERT_TRUE(want.loaded);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = Parse(BuildFont(c.layout));
    ASSERT_TRUE(p->IsOk());
    Bytes out = Repaired(*p.font);
    ExpectChecksums(out);
    auto reread = Parse(out);
    ASSERT_TRUE(reread->IsOk());
    for (const char* tag : {"cmap", "name", "post", "OS/2"}) {
      EXPECT_TRUE(reread->FindTable(FontFileTrueType::Tag(tag))) << tag;
    }
    EXPECT_EQ(Repaired(*reread.font), out) << "a repaired font needs nothing more";
    auto got = fonttest::LoadOutlines(out, 0, AllGlyphs(10));
    ASSERT_TRUE(got.loaded);
    EXPECT_EQ(got.glyphCount, 10);
    ExpectSameOutlines(got.outlines, want.outlines);
    auto damaged = fonttest::LoadOutlines(BuildFont(c.layout), 0, AllGlyphs(10));
    if (damaged.loaded) {
      EXPECT_EQ(got.advances, damaged.advances);
    }
  }
}

TEST(FontFileTrueType, RepairDetails) {
  // A built-in OS/2 and a directory sorted by tag even when nothing else is wrong.
  FontSpec noOs2;
  noOs2.os2 = false;
  auto tables = FontTables(noOs2);
  std::reverse(tables.begin(), tables.end());
  Bytes out = Repaired(*Parse(fonttest::BuildSfnt(0x00010000, tables)).font);
  auto written = fonttest::ReadSfntTables(out);
  ASSERT_EQ(written.size(), 10u);
  EXPECT_EQ(written[0].tag, "OS/2");
  EXPECT_EQ(written[0].data.size(), 86u);
  EXPECT_EQ(Get16(written[0].data, 4), 400u);      // usWeightClass
  EXPECT_EQ(Get32(written[0].data, 78), 1u);       // ulCodePageRange1

  // One long metric with ten glyphs: 40 bytes, every advance the first, bearings from the short array.
  FontSpec oneMetric;
  oneMetric.longMetrics = 1;
  written = fonttest::ReadSfntTables(Repaired(*Parse(BuildFont(oneMetric)).font));
  const Bytes& hmtx = written[5].data;
  ASSERT_EQ(written[5].tag, "hmtx");
  ASSERT_EQ(hmtx.size(), 40u);
  for (int g = 0; g < 10; ++g) {
    EXPECT_EQ(Get16(hmtx, 4 * g), 500u);
    EXPECT_EQ(Get16(hmtx, 4 * g + 2), static_cast<uint32_t>(g));
  }
  EXPECT_EQ(Get16(written[4].data, 34), 10u);  // hhea's numberOfHMetrics

  // Glyph 5 of 8 bytes is too short to be a glyph: it becomes empty (glyph 4 keeps those bytes at its end),
  // loca and glyf are rewritten.
  FontSpec shortGlyph;
  shortGlyph.glyphSizes = {-1, -1, -1, -1, -1, 8};
  written = fonttest::ReadSfntTables(Repaired(*Parse(BuildFont(shortGlyph)).font));
  const Bytes& loca = written[6].data;
  ASSERT_EQ(written[6].tag, "loca");
  EXPECT_EQ(Get32(loca, 4 * 5), Get32(loca, 4 * 6));
  EXPECT_EQ(Get32(loca, 4 * 6) - Get32(loca, 4 * 4), 44u);  // glyph 4: 34 + 8 bytes padded to 44

  // Short loca offsets reach 0x1FFFE bytes; once padding makes glyf longer, loca becomes long.
  FontSpec big;
  big.glyphs = 3800;
  big.locaFormat = 0;
  big.reversedGlyf = true;
  Bytes bigFont = BuildFont(big);
  out = Repaired(*Parse(bigFont).font);
  auto reread = Parse(out);
  ASSERT_TRUE(reread->IsOk());
  EXPECT_EQ(reread->GetLocaFormat(), 1);
  std::vector<int> sample = {0, 1, 1000, 3000, 3799};
  auto got = fonttest::LoadOutlines(out, 0, sample);
  auto want = fonttest::LoadOutlines(bigFont, 0, sample);
  ASSERT_TRUE(got.loaded);
  ExpectSameOutlines(got.outlines, want.outlines);
}

// ---- The fonts of this machine ---------------------------------------------------------------------------

struct Face {
  std::string path;
  int face;
};

std::vector<Face> TrueTypeFaces() {
  std::vector<Face> faces;
  for (const std::string& folder : fonttest::FontFolders()) {
    for (const std::string& f : fonttest::FilesUnder(folder)) {
      FontFileFormat format = IdentifyFontFile(f.c_str());
      if (format == FontFileFormat::kTrueType) faces.push_back({f, 0});
      if (format != FontFileFormat::kTrueTypeCollection) continue;
      FILE* file = std::fopen(f.c_str(), "rb");
      uint8_t header[12] = {};
      size_t got = std::fread(header, 1, sizeof header, file);
      std::fclose(file);
      uint32_t count = got == sizeof header ? fonttest::Get32(Bytes(header, header + 12), 8) : 0;
      for (uint32_t i = 0; i < count; ++i) faces.push_back({f, static_cast<int>(i)});
    }
  }
  return faces;
}

std::vector<int> SampleGlyphs(int count) {
  std::vector<int> v;
  for (int g = 0; g < std::min(count, 12); ++g) v.push_back(g);
  for (int k = 1; k <= 40; ++k) v.push_back(static_cast<int>(static_cast<int64_t>(count - 1) * k / 40));
  return v;
}

TEST(FontFileTrueType, InstalledFontsRepairedLoadInFreeType) {
  auto faces = TrueTypeFaces();
  ASSERT_GT(faces.size(), 30u);
  int collections = 0;
  for (const Face& f : faces) {
    SCOPED_TRACE(f.path + " face " + std::to_string(f.face));
    std::unique_ptr<FontFileTrueType> font(FontFileTrueType::FromFile(f.path.c_str(), f.face));
    ASSERT_TRUE(font);
    Bytes out = Repaired(*font);
    Bytes original = fonttest::ReadFile(f.path);
    if (font->IsCollection()) {
      ++collections;
      ExpectChecksums(out);
    }
    std::vector<int> sample = SampleGlyphs(font->GetGlyphCount());
    auto got = fonttest::LoadOutlines(out, 0, sample);
    auto want = fonttest::LoadOutlines(original, f.face, sample);
    ASSERT_TRUE(got.loaded);
    ASSERT_TRUE(want.loaded);
    EXPECT_EQ(got.glyphCount, want.glyphCount);
    ExpectSameOutlines(got.outlines, want.outlines);
    EXPECT_EQ(got.advances, want.advances);
  }
  EXPECT_GT(collections, 0);
}

// Damaged copies of real fonts: glyf in reverse order under an unsorted loca, one long metric, and no cmap,
// name, post or OS/2 table.
TEST(FontFileTrueType, DamagedCopiesOfInstalledFontsAreRepaired) {
  for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                           "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf"}) {
    SCOPED_TRACE(path);
    Bytes original = fonttest::ReadFile(path);
    auto tables = fonttest::ReadSfntTables(original);
    auto find = [&tables](const char* tag) -> Bytes& {
      for (auto& t : tables) {
        if (t.tag == tag) return t.data;
      }
      throw std::runtime_error(tag);
    };
    const int glyphs = static_cast<int>(Get16(find("maxp"), 4));
    const bool longLoca = Get16(find("head"), 50) != 0;
    const Bytes& loca = find("loca");
    auto at = [&](int g) { return longLoca ? Get32(loca, 4 * g) : 2 * Get16(loca, 2 * g); };
    Bytes glyf, newLoca;
    std::vector<uint32_t> offsets(static_cast<size_t>(glyphs) + 1);
    for (int g = glyphs - 1; g >= 0; --g) {
      offsets[g] = static_cast<uint32_t>(glyf.size());
      glyf.insert(glyf.end(), find("glyf").begin() + at(g), find("glyf").begin() + at(g + 1));
      while (glyf.size() % 4) glyf.push_back(0);
    }
    offsets[glyphs] = static_cast<uint32_t>(glyf.size());
    // Only start offsets survive in an unsorted loca: an empty glyph points at the end, where nothing follows.
    for (int g = 0; g < glyphs; ++g) {
      if (at(g) == at(g + 1)) offsets[g] = offsets[glyphs];
    }
    for (uint32_t o : offsets) Append32(&newLoca, o);

    std::vector<SfntTable> damaged;
    for (const SfntTable& t : tables) {
      if (t.tag == "cmap" || t.tag == "name" || t.tag == "post" || t.tag == "OS/2") continue;
      SfntTable copy = t;
      if (t.tag == "glyf") copy.data = glyf;
      if (t.tag == "loca") copy.data = newLoca;
      if (t.tag == "head") fonttest::Put16(&copy.data, 50, 1);
      if (t.tag == "hhea") fonttest::Put16(&copy.data, 34, 1);
      if (t.tag == "hmtx") {
        Bytes h(t.data.begin(), t.data.begin() + 4);
        const uint32_t longMetrics = Get16(find("hhea"), 34);
        for (int g = 1; g < glyphs; ++g) {
          Append16(&h, g < static_cast<int>(longMetrics) ? Get16(t.data, 4 * g + 2)
                                                         : Get16(t.data, 4 * longMetrics + 2 * (g - longMetrics)));
        }
        copy.data = h;
      }
      damaged.push_back(copy);
    }
    Bytes broken = fonttest::BuildSfnt(0x00010000, damaged);
    auto p = Parse(broken);
    ASSERT_TRUE(p->IsOk());
    Bytes out = Repaired(*p.font);
    ExpectChecksums(out);
    std::vector<int> sample = SampleGlyphs(glyphs);
    auto got = fonttest::LoadOutlines(out, 0, sample);
    auto want = fonttest::LoadOutlines(original, 0, sample);
    ASSERT_TRUE(got.loaded);
    EXPECT_EQ(got.glyphCount, want.glyphCount);
    ExpectSameOutlines(got.outlines, want.outlines);
    // Every advance is now the first glyph's, as the shortened hmtx says.
    for (const auto& [g, advance] : got.advances) EXPECT_EQ(advance, got.advances.begin()->second) << g;
  }
}

// cmap lookups and post names against fontTools.
TEST(FontFileTrueType, AgreesWithFontTools) {
  const Face faces[] = {
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0},
      {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", 0},
      {"/usr/share/fonts/truetype/noto/NotoMono-Regular.ttf", 0},
      {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", 0},
      {"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 1},
  };
  for (const Face& f : faces) {
    SCOPED_TRACE(f.path);
    std::unique_ptr<FontFileTrueType> font(FontFileTrueType::FromFile(f.path.c_str(), f.face));
    ASSERT_TRUE(font);
    int checked = 0;
    for (const auto& l : fonttest::RunExpect("cmap " + f.path + " " + std::to_string(f.face) + " 300")) {
      if (l[0] == "glyphs") {
        EXPECT_EQ(font->GetGlyphCount(), std::stoi(l[1]));
      } else if (l[0] == "subtable") {
        int i = std::stoi(l[1]);
        EXPECT_EQ(font->GetCmapPlatform(i), std::stoi(l[2]));
        EXPECT_EQ(font->GetCmapEncoding(i), std::stoi(l[3]));
        EXPECT_EQ(font->GetCmapFormat(i), std::stoi(l[4]));
      } else if (l[0] == "map") {
        EXPECT_EQ(font->MapCodeToGlyph(std::stoi(l[1]), std::stoi(l[2])), std::stoi(l[3]))
            << "cmap " << l[1] << " code " << l[2];
        ++checked;
      } else if (l[0] == "post") {
        EXPECT_EQ(font->MapNameToGlyph(l[1].c_str()), std::stoi(l[2])) << l[1];
        ++checked;
      }
    }
    EXPECT_GT(checked, 100);
  }
}

}  // namespace
