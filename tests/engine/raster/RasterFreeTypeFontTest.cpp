#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/raster/RasterFontEngine.h"
#include "engine/raster/RasterFreeTypeEngine.h"
#include "engine/raster/RasterFreeTypeFont.h"
#include "engine/raster/RasterGlyphCache.h"
#include "engine/raster/RasterPath.h"
#include "tests/engine/raster/RasterFontTestHelpers.h"

#include FT_OUTLINE_H

using fonttest::Get;
using fonttest::Glyph;
using fonttest::Key;

namespace {

void ExpectSame(const Glyph& ours, const Glyph& ref) {
  ASSERT_TRUE(ref.ok);
  ASSERT_TRUE(ours.ok);
  EXPECT_EQ(ours.x, ref.x);
  EXPECT_EQ(ours.y, ref.y);
  EXPECT_EQ(ours.width, ref.width);
  EXPECT_EQ(ours.height, ref.height);
  EXPECT_TRUE(ours.data == ref.data);
}

// 256 glyph names with a few letters set.
struct Names {
  const char* names[256] = {};
  Names() {
    names['A'] = "A";
    names['g'] = "g";
    names['W'] = "W";
    names['Q'] = "Q";
  }
};

}  // namespace

// Every kind of program, anti-aliased and one-bit, upright and rotated: the engine's bitmaps are FreeType's own
// renderings of the same glyph at the same size, transform and quarter-pixel offset.
TEST(RasterFreeTypeFont, BitmapsMatchFreeTypeRenderingTheSameGlyph) {
  struct Program {
    const char* path;
    int kind;  // 0 TrueType, 1 Type 1, 2 OpenType CFF 8-bit
  } programs[] = {{fonttest::kDejaVu, 0}, {fonttest::kLiberation, 0}, {fonttest::kNimbusType1, 1},
                  {fonttest::kNimbusOtf, 2}};
  const double matrices[][4] = {{12, 0, 0, 12}, {9.5, 0, 0, 9.5}, {10, 3, -2, 11}, {0, 30, -30, 0}};
  Names names;
  for (bool antiAlias : {true, false}) {
    for (const Program& p : programs) {
      if (!fonttest::Exists(p.path)) continue;
      RasterFontEngine engine(true, false, antiAlias);
      RasterFontFile* file = p.kind == 0 ? engine.LoadTrueTypeFont(Key(1), p.path, 0, false, nullptr, 0)
                                         : engine.LoadType1Font(Key(1), p.path, false, names.names);
      ASSERT_NE(file, nullptr) << p.path;
      for (const auto& t : matrices) {
        RasterFont* font = engine.GetFont(file, t, fonttest::kTopDown);
        auto* ft = static_cast<RasterFreeTypeFont*>(font);
        for (int code : {'A', 'g', 'W'}) {
          const FT_UInt index = p.kind == 0 ? fonttest::DirectIndex(p.path, 0, static_cast<unsigned long>(code))
                                            : fonttest::DirectIndex(p.path, 0, 0, names.names[code]);
          ASSERT_NE(index, 0u);
          for (int fraction : {0, 1, 3}) {
            SCOPED_TRACE(testing::Message() << p.path << " aa " << antiAlias << " t " << t[0] << "," << t[1]
                                            << " code " << code << " fraction " << fraction);
            // Only small anti-aliased glyphs take the fraction.
            const int used = antiAlias && font->GetGlyphHeight() <= RasterFont::kMaxFractionalHeight ? fraction : 0;
            const Glyph ref = fonttest::RenderDirect(p.path, 0, index, font->GetMatrix(), used,
                                                     ft->GetLoadFlags(), antiAlias);
            // TrueType goes through its code-to-glyph identity: the code is the glyph index.
            const int32_t ourCode = p.kind == 0 ? static_cast<int32_t>(index) : code;
            ExpectSame(Get(font, ourCode, fraction), ref);
            ExpectSame(Get(font, ourCode, fraction), ref);  // the second comes from the cache
          }
        }
      }
    }
  }
}

TEST(RasterFreeTypeFont, LoadFlagsFollowKindAntiAliasingAndHinting) {
  if (!fonttest::Exists(fonttest::kDejaVu) || !fonttest::Exists(fonttest::kNimbusType1)) GTEST_FAIL() << "font file missing";
  Names names;
  struct Case {
    int kind;  // 0 TrueType, 1 Type 1, 2 CID / CFF
    bool antiAlias, hintingOff;
    int32_t flags;
  } cases[] = {
      {0, true, true, 0xA},      {1, false, true, 0x2},     {0, true, false, 0x8008}, {0, false, false, 0x0},
      {1, true, false, 0x10008}, {1, false, false, 0x10000}, {2, true, false, 0x8},    {2, false, false, 0x0},
  };
  for (const Case& c : cases) {
    RasterFontEngine engine(true, c.hintingOff, c.antiAlias);
    RasterFontFile* file =
        c.kind == 0   ? engine.LoadTrueTypeFont(Key(1), fonttest::kDejaVu, 0, false, nullptr, 0)
        : c.kind == 1 ? engine.LoadType1Font(Key(1), fonttest::kNimbusType1, false, names.names)
                      : engine.LoadOpenTypeCffCidFont(Key(1), fonttest::kNimbusOtf, false, nullptr, 0);
    ASSERT_NE(file, nullptr);
    auto* font = static_cast<RasterFreeTypeFont*>(fonttest::FontAt(&engine, file, 12));
    EXPECT_EQ(font->GetLoadFlags(), c.flags) << "kind " << c.kind << " aa " << c.antiAlias;
  }
}

// Small anti-aliased glyphs are cached per quarter pixel; large and one-bit ones once per code.
TEST(RasterFreeTypeFont, QuarterPixelPositionsAndCacheHits) {
  if (!fonttest::Exists(fonttest::kDejaVu)) GTEST_FAIL() << "font file missing";
  const FT_UInt a = fonttest::DirectIndex(fonttest::kDejaVu, 0, 'A');
  for (bool antiAlias : {true, false}) {
    RasterFontEngine engine(true, false, antiAlias);
    RasterFontFile* file = engine.LoadTrueTypeFont(Key(1), fonttest::kDejaVu, 0, false, nullptr, 0);
    ASSERT_NE(file, nullptr);
    RasterFont* small = fonttest::FontAt(&engine, file, 12);
    ASSERT_TRUE(small->GetCache());
    const RasterGlyphCache* cache = small->GetCache();
    // x = 10.3 and x = 20.3 both give fraction 1, x = 10.6 fraction 2.
    bool handed = true;
    const Glyph first = Get(small, a, 1, &handed);
    EXPECT_FALSE(handed);
    const Glyph again = Get(small, a, 1);
    EXPECT_EQ(cache->GetHits(), 1);
    EXPECT_TRUE(first.data == again.data);
    const Glyph other = Get(small, a, 2);
    EXPECT_EQ(cache->GetHits(), antiAlias ? 1 : 2);  // one-bit glyphs ignore the fraction
    if (antiAlias) {
      EXPECT_FALSE(first.data == other.data);
    }

    RasterFont* large = fonttest::FontAt(&engine, file, 60);
    ASSERT_GT(large->GetGlyphHeight(), RasterFont::kMaxFractionalHeight);
    ASSERT_TRUE(large->GetCache());
    for (int fraction = 0; fraction < 4; ++fraction) Get(large, a, fraction);
    EXPECT_EQ(large->GetCache()->GetMisses(), 1);
    EXPECT_EQ(large->GetCache()->GetHits(), 3);
  }
}

TEST(RasterFreeTypeFont, GlyphBoxFromTheFaceOrFromTheSizeWhenTheFaceHasNone) {
  if (!fonttest::Exists(fonttest::kDejaVu)) GTEST_FAIL() << "font file missing";
  RasterFontEngine engine(true, false, true);
  RasterFontFile* real = engine.LoadTrueTypeFont(Key(1), fonttest::kDejaVu, 0, false, nullptr, 0);
  ASSERT_NE(real, nullptr);
  // DejaVu Sans: head box -2090 -948 3673 2524 over 2048 units at 20 pixels, truncated toward zero.
  RasterFont* font = fonttest::FontAt(&engine, real, 20);
  EXPECT_EQ(font->GetXMin(), -20);
  EXPECT_EQ(font->GetXMax(), 35);
  EXPECT_EQ(font->GetYMin(), -9);
  EXPECT_EQ(font->GetYMax(), 24);
  EXPECT_EQ(font->GetGlyphWidth(), 35 + 20 + 3);

  testsupport::ScratchDir dir;
  const std::vector<unsigned char> empty = fonttest::PatchHead(fonttest::kDejaVu, 2048, 0, 0, 0, 0);
  testsupport::WriteFileBytes(dir.File("empty.ttf"), empty.data(), empty.size());
  RasterFontFile* file = engine.LoadTrueTypeFont(Key(2), dir.File("empty.ttf").c_str(), 0, false, nullptr, 0);
  ASSERT_NE(file, nullptr);
  font = fonttest::FontAt(&engine, file, 20);
  EXPECT_EQ(font->GetXMin(), 0);
  EXPECT_EQ(font->GetXMax(), 20);
  EXPECT_EQ(font->GetYMin(), 0);
  EXPECT_EQ(font->GetYMax(), 24);
  // A box that understates the glyphs: the slots are too small, so glyphs are handed over whole.
  const std::vector<unsigned char> small = fonttest::PatchHead(fonttest::kDejaVu, 2048, 0, 0, 200, 200);
  testsupport::WriteFileBytes(dir.File("small.ttf"), small.data(), small.size());
  RasterFontFile* smallFile = engine.LoadTrueTypeFont(Key(3), dir.File("small.ttf").c_str(), 0, false, nullptr, 0);
  ASSERT_NE(smallFile, nullptr);
  font = fonttest::FontAt(&engine, smallFile, 20);
  EXPECT_EQ(font->GetGlyphWidth(), 4);
  const FT_UInt w = fonttest::DirectIndex(fonttest::kDejaVu, 0, 'W');
  bool handed = false;
  const Glyph big = Get(font, static_cast<int32_t>(w), 0, &handed);
  ASSERT_TRUE(big.ok);
  EXPECT_TRUE(handed);
  EXPECT_GT(big.width, 4);
  const double m[4] = {20, 0, 0, 20};
  ExpectSame(big, fonttest::RenderDirect(fonttest::kDejaVu, 0, w, m, 0,
                                         static_cast<RasterFreeTypeFont*>(font)->GetLoadFlags(), true));
}

// The text-space outline of a glyph is FreeType's outline at the pixel size, scaled by the text scale.
TEST(RasterFreeTypeFont, OutlinesAreFreeTypeOutlinesInTextSpace) {
  if (!fonttest::Exists(fonttest::kDejaVu)) GTEST_FAIL() << "font file missing";
  const FT_UInt o = fonttest::DirectIndex(fonttest::kDejaVu, 0, 'O');
  // The reference: the control box at 12 pixels in 26.6 units.
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, fonttest::kDejaVu, 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, 12);
  ASSERT_EQ(FT_Load_Glyph(face, o, FT_LOAD_NO_BITMAP), 0);
  FT_BBox box;
  FT_Outline_Get_CBox(&face->glyph->outline, &box);
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  RasterFontEngine engine(true, false, true);
  RasterFontFile* file = engine.LoadTrueTypeFont(Key(1), fonttest::kDejaVu, 0, false, nullptr, 0);
  ASSERT_NE(file, nullptr);
  // Text size 24 under a half-scale transform: 12 pixels, text scale 2.
  const double t[4] = {24, 0, 0, 24};
  const double ctm[6] = {0.5, 0, 0, -0.5, 0, 0};
  auto* font = static_cast<RasterFreeTypeFont*>(engine.GetFont(file, t, ctm));
  EXPECT_EQ(font->GetPixelSize(), 12);
  EXPECT_DOUBLE_EQ(font->GetTextScale(), 2.0);
  std::unique_ptr<RasterPath> path = font->GetGlyphPath(static_cast<int32_t>(o));
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->Validate());
  double xMin = 1e9, yMin = 1e9, xMax = -1e9, yMax = -1e9;
  int curves = 0, subpaths = 0;
  for (int32_t i = 0; i < path->GetCount(); ++i) {
    const RasterPoint& p = path->GetPoints()[i];
    xMin = std::min(xMin, p.x);
    xMax = std::max(xMax, p.x);
    yMin = std::min(yMin, p.y);
    yMax = std::max(yMax, p.y);
    if (path->GetFlags()[i] & kPathCurve) ++curves;
    if (path->GetFlags()[i] & kPathFirst) {
      ++subpaths;
      EXPECT_TRUE(path->GetFlags()[i] & kPathClosed);
    }
  }
  EXPECT_EQ(subpaths, 2);  // outer and inner contour
  EXPECT_GT(curves, 0);
  EXPECT_DOUBLE_EQ(xMin, box.xMin * 2 / 64.0);
  EXPECT_DOUBLE_EQ(xMax, box.xMax * 2 / 64.0);
  EXPECT_DOUBLE_EQ(yMin, box.yMin * 2 / 64.0);
  EXPECT_DOUBLE_EQ(yMax, box.yMax * 2 / 64.0);
}

// A TrueType code mapped to -1 draws nothing: no bitmap, no outline. Codes beyond the map are glyph indices.
TEST(RasterFreeTypeFont, CodesMappedToNothingGiveNoGlyph) {
  if (!fonttest::Exists(fonttest::kDejaVu)) GTEST_FAIL() << "font file missing";
  const FT_UInt a = fonttest::DirectIndex(fonttest::kDejaVu, 0, 'A');
  RasterCodeMap map(CheckedAllocArrayOf<int>(256));
  for (int i = 0; i < 256; ++i) map[i] = -1;
  map['A'] = static_cast<int>(a);
  RasterFontEngine engine(true, false, true);
  RasterFontFile* file = engine.LoadTrueTypeFont(Key(1), fonttest::kDejaVu, 0, false, std::move(map), 256);
  ASSERT_NE(file, nullptr);
  RasterFont* font = fonttest::FontAt(&engine, file, 12);
  EXPECT_TRUE(Get(font, 'A').ok);
  EXPECT_TRUE(font->GetGlyphPath('A'));
  EXPECT_FALSE(Get(font, 'B').ok);
  EXPECT_FALSE(font->GetGlyphPath('B'));
  EXPECT_FALSE(Get(font, -5).ok);
  EXPECT_FALSE(font->GetGlyphPath(-5));
  EXPECT_TRUE(Get(font, 300).ok);  // beyond the map: glyph 300 itself
  EXPECT_FALSE(Get(font, 1 << 30).ok);
}

// Sizes and transforms no document should have still give fonts that answer without crashing, dividing by
// zero or allocating more than a glyph's worth.
TEST(RasterFreeTypeFont, HostileSizesAndMatrices) {
  if (!fonttest::Exists(fonttest::kDejaVu)) GTEST_FAIL() << "font file missing";
  const double inf = HUGE_VAL, nan = std::nan("");
  const double matrices[][4] = {
      {0, 0, 0, 0},        {1e-300, 0, 0, 1e-300}, {1e300, 0, 0, 1e300}, {nan, 0, 0, 12},   {inf, 0, 0, inf},
      {12, 0, 1e9, 1e-9},  {1e6, 0, 0, 0.01},      {-12, 0, 0, -12},     {0, 12, 12, 0},    {2e9, 2e9, 2e9, 2e9},
      {12, 0, 0, 0},       {0, 0, 0, 12},          {-inf, nan, 3, 4},    {1e5, 0, 0, 1e5},
  };
  RasterFontEngine engine(true, false, true);
  RasterFontFile* file = engine.LoadTrueTypeFont(Key(1), fonttest::kDejaVu, 0, false, nullptr, 0);
  ASSERT_NE(file, nullptr);
  const FT_UInt a = fonttest::DirectIndex(fonttest::kDejaVu, 0, 'A');
  for (const auto& t : matrices) {
    SCOPED_TRACE(testing::Message() << t[0] << " " << t[1] << " " << t[2] << " " << t[3]);
    RasterFont* font = engine.GetFont(file, t, fonttest::kTopDown);
    ASSERT_NE(font, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(font->GetMatrix()[i]));
    const Glyph g = Get(font, a, 2);
    if (g.ok) {
      EXPECT_LE(static_cast<int64_t>(g.width) * g.height, RasterFreeTypeFont::kMaxGlyphPixels);
    }
    std::unique_ptr<RasterPath> path = font->GetGlyphPath(static_cast<int32_t>(a));
    if (path) {
      for (int32_t i = 0; i < path->GetCount(); ++i) {
        EXPECT_TRUE(std::isfinite(path->GetPoints()[i].x) && std::isfinite(path->GetPoints()[i].y));
      }
    }
  }
  // A determinant below 0.01 becomes a tiny upright matrix.
  const double t[4] = {0.1, 0, 0, 0.05};
  RasterFont* tiny = engine.GetFont(file, t, fonttest::kTopDown);
  const double expected[4] = {0.01, 0, 0, 0.01};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tiny->GetMatrix()[i], expected[i]);
  // A zero text size has no outline scale: no outline rather than a division by zero.
  const double zero[4] = {0, 0, 0, 0};
  EXPECT_FALSE(engine.GetFont(file, zero, fonttest::kTopDown)->GetGlyphPath(static_cast<int32_t>(a)));
}

// Huge glyphs: a font whose slots would take hundreds of megabytes gets no cache and renders glyphs whole;
// glyphs beyond the pixel bound are refused before FreeType allocates them.
TEST(RasterFreeTypeFont, HugeGlyphsBypassTheCache) {
  if (!fonttest::Exists(fonttest::kDejaVu)) GTEST_FAIL() << "font file missing";
  RasterFontEngine engine(true, false, true);
  RasterFontFile* file = engine.LoadTrueTypeFont(Key(1), fonttest::kDejaVu, 0, false, nullptr, 0);
  ASSERT_NE(file, nullptr);
  const FT_UInt dot = fonttest::DirectIndex(fonttest::kDejaVu, 0, '.');
  const FT_UInt w = fonttest::DirectIndex(fonttest::kDejaVu, 0, 'W');
  RasterFont* big = fonttest::FontAt(&engine, file, 1500);
  EXPECT_EQ(big->GetCache(), nullptr);  // the box is some 4200 x 2500 pixels
  bool handed = false;
  const Glyph g = Get(big, dot, 0, &handed);
  ASSERT_TRUE(g.ok);
  EXPECT_TRUE(handed);
  RasterFont* huge = fonttest::FontAt(&engine, file, 12000);
  EXPECT_EQ(huge->GetCache(), nullptr);
  EXPECT_FALSE(Get(huge, w).ok);  // 12000 x 8000 pixels: above the bound
  EXPECT_TRUE(huge->GetGlyphPath(static_cast<int32_t>(w)));  // its outline can still be filled

  // A face box of some 1250 em over 16 units per em (boxes beyond 20000 units count as 16.16 values).
  testsupport::ScratchDir dir;
  const std::vector<unsigned char> wide = fonttest::PatchHead(fonttest::kDejaVu, 16, -19999, -19999, 19999, 19999);
  testsupport::WriteFileBytes(dir.File("wide.ttf"), wide.data(), wide.size());
  RasterFontFile* wideFile = engine.LoadTrueTypeFont(Key(2), dir.File("wide.ttf").c_str(), 0, false, nullptr, 0);
  if (wideFile) {
    RasterFont* font = fonttest::FontAt(&engine, wideFile, 40);
    EXPECT_EQ(font->GetCache(), nullptr);
    Get(font, w);
  }
  // No units per em at all.
  const std::vector<unsigned char> noEm = fonttest::PatchHead(fonttest::kDejaVu, 0, -2090, -948, 3673, 2524);
  testsupport::WriteFileBytes(dir.File("noem.ttf"), noEm.data(), noEm.size());
  if (RasterFontFile* f = engine.LoadTrueTypeFont(Key(3), dir.File("noem.ttf").c_str(), 0, false, nullptr, 0)) {
    RasterFont* font = fonttest::FontAt(&engine, f, 12);
    Get(font, w);
    font->GetGlyphPath(static_cast<int32_t>(w));
  }
}

// A program of bitmaps only (a BDF font handed over as if it were Type 1) has no units per em: the glyph box
// comes from the size instead of a division by zero, and its strike is drawn: as bits, or as full coverage
// bytes for anti-aliased text.
TEST(RasterFreeTypeFont, BitmapOnlyFontHasNoUnitsPerEm) {
  static const char kBdf[] =
      "STARTFONT 2.1\nFONT -test-fixed-medium-r-normal--8-80-75-75-c-80-iso10646-1\nSIZE 8 75 75\n"
      "FONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 8\nFONT_DESCENT 0\nENDPROPERTIES\nCHARS 1\n"
      "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n18\n24\n42\n42\n7E\n42\n42\n00\n"
      "ENDCHAR\nENDFONT\n";
  testsupport::ScratchDir dir;
  testsupport::WriteFileBytes(dir.File("a.bdf"), kBdf, sizeof kBdf - 1);
  const std::string path = dir.File("a.bdf");
  const FT_UInt a = fonttest::DirectIndex(path.c_str(), 0, 'A');
  for (bool antiAlias : {true, false}) {
    RasterFontEngine engine(true, false, antiAlias);
    RasterFontFile* file = engine.LoadCidFont(Key(1), path.c_str(), false);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(static_cast<RasterFreeTypeFontFile*>(file)->GetFace()->units_per_EM, 0);
    RasterFont* font = fonttest::FontAt(&engine, file, 8);
    EXPECT_EQ(font->GetXMin(), 0);
    EXPECT_EQ(font->GetXMax(), 8);
    EXPECT_EQ(font->GetYMin(), 0);
    EXPECT_EQ(font->GetYMax(), 9);
    const Glyph g = Get(font, static_cast<int32_t>(a));
    EXPECT_FALSE(font->GetGlyphPath(static_cast<int32_t>(a)));
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.width, 8);
    EXPECT_EQ(g.height, 8);
    const uint8_t rows[8] = {0x18, 0x24, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x00};
    std::vector<uint8_t> expected;
    for (uint8_t row : rows) {
      if (!antiAlias) {
        expected.push_back(row);
        continue;
      }
      for (int x = 0; x < 8; ++x) expected.push_back((row & (0x80 >> x)) ? 255 : 0);
    }
    EXPECT_TRUE(g.data == expected);
  }
}
