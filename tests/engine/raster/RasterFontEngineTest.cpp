#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/raster/RasterFontEngine.h"
#include "engine/raster/RasterFreeTypeEngine.h"
#include "engine/raster/RasterFreeTypeFont.h"
#include "tests/engine/raster/RasterFontTestHelpers.h"

using fonttest::Key;

// Encoding names map to the glyphs the library's own lookup finds, for Type 1 and CFF faces: every glyph's
// name, names no glyph has, the empty name and null entries.
TEST(RasterFontEngine, GlyphNamesMapAsTheLibraryLooksThemUp) {
  const char* files[] = {"/usr/share/fonts/type1/urw-base35/NimbusRoman-Italic.t1",
                         "/usr/share/fonts/type1/urw-base35/URWGothic-Book.t1",
                         "/usr/share/texmf/fonts/opentype/public/lm/lmroman10-bolditalic.otf"};
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  for (const char* file : files) {
    if (!fonttest::Exists(file)) GTEST_FAIL() << "font file missing: " << file;
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, file, 0, &face), 0) << file;
    ASSERT_TRUE(FT_HAS_GLYPH_NAMES(face)) << file;
    std::vector<std::string> names;
    char buffer[256];
    for (FT_Long i = 0; i < face->num_glyphs; ++i) {
      if (FT_Get_Glyph_Name(face, static_cast<FT_UInt>(i), buffer, sizeof buffer) == 0) names.emplace_back(buffer);
    }
    names.insert(names.end(), {"", "notaglyph", "A.sc.missing", ".notdef"});
    // Windows of 256 codes over the names, each with some null entries.
    for (size_t start = 0; start < names.size(); start += 200) {
      const char* encoding[256];
      for (size_t code = 0; code < 256; ++code) {
        encoding[code] = code % 17 == 5 ? nullptr : names[(start + code) % names.size()].c_str();
      }
      int ours[256];
      RasterFreeTypeEngine::MapGlyphNames(face, encoding, ours);
      for (int code = 0; code < 256; ++code) {
        const int library = encoding[code] ? static_cast<int>(FT_Get_Name_Index(face, encoding[code])) : 0;
        ASSERT_EQ(ours[code], library)
            << file << ": code " << code << " " << (encoding[code] ? encoding[code] : "(null)");
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
}

// The engine keeps 32 fonts: the 33rd size of a file evicts the least recently used one.
TEST(RasterFontEngine, ThirtyThirdSizeEvictsTheLeastRecentlyUsed) {
  if (!fonttest::Exists(fonttest::kDejaVu) || !fonttest::Exists(fonttest::kLiberation)) GTEST_FAIL() << "font file missing";
  testsupport::ScratchDir dir;
  testsupport::ScopedEnv tmp("TMPDIR", dir.path().c_str());
  RasterFontEngine engine(true, false, true);
  RasterFontFile* other = engine.LoadTrueTypeFont(Key(2), fonttest::kLiberation, 0, false, nullptr, 0);
  ASSERT_NE(other, nullptr);
  RasterFont* otherFont = fonttest::FontAt(&engine, other, 10);
  RasterFontFile* file = engine.LoadTrueTypeFont(Key(1), fonttest::kDejaVu, 0, false, nullptr, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(fonttest::CountFiles(dir.path()), 2);  // the repaired copies
  EXPECT_EQ(engine.GetFontFile(RasterDeviceFontKey(2, 0)), other);
  // One size fewer than the slots fills the list with the other file's font last.
  constexpr int slots = RasterFontEngine::kFontSlots;
  static_assert(slots == 32);
  for (int size = 1; size < slots; ++size) fonttest::FontAt(&engine, file, size);
  EXPECT_EQ(engine.GetCachedFont(slots - 1), otherFont);
  EXPECT_EQ(file->GetRefCount(), slots - 1);
  // The next size evicts it, and with its only font the other file and its copy go.
  fonttest::FontAt(&engine, file, slots);
  EXPECT_EQ(engine.GetFontFile(RasterDeviceFontKey(2, 0)), nullptr);
  EXPECT_EQ(engine.GetFreeTypeEngine()->GetFileCount(), 1);
  EXPECT_EQ(fonttest::CountFiles(dir.path()), 1);
  // One size more evicts the file's first size; the file stays.
  RasterFont* size2 = engine.GetCachedFont(slots - 2);
  fonttest::FontAt(&engine, file, slots + 1);
  EXPECT_EQ(file->GetRefCount(), slots);
  for (int i = 0; i < slots; ++i) EXPECT_NE(engine.GetCachedFont(i)->GetMatrix()[3], 1.0);
  EXPECT_EQ(engine.GetCachedFont(slots - 1), size2);
  EXPECT_EQ(engine.GetFontFile(RasterDeviceFontKey(1, 0)), file);
  // Reuse returns the same font and moves it to the front.
  EXPECT_EQ(fonttest::FontAt(&engine, file, 2), size2);
  EXPECT_EQ(engine.GetCachedFont(0), size2);
  EXPECT_EQ(file->GetRefCount(), slots);
}

TEST(RasterFontEngine, MatchingKeysAndMatrices) {
  if (!fonttest::Exists(fonttest::kDejaVu)) GTEST_FAIL() << "font file missing";
  RasterFontEngine engine(true, false, true);
  RasterFontFile* file = engine.LoadTrueTypeFont(std::make_unique<RasterDeviceFontKey>(7, 1, 3),
                                                 fonttest::kDejaVu, 0, false, nullptr, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(engine.GetFontFile(RasterDeviceFontKey(7, 1)), nullptr);  // no font made yet
  const double t[4] = {10, 0, 0, 10};
  const double ctm[6] = {2, 0, 0, -2, 5, 700};
  RasterFont* font = engine.GetFont(file, t, ctm);
  const double m[4] = {20, 0, 0, 20};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(font->GetMatrix()[i], m[i]);
  // The substitute index does not take part in a match; object and generation do.
  EXPECT_EQ(engine.GetFontFile(RasterDeviceFontKey(7, 1, -1)), file);
  EXPECT_EQ(engine.GetFontFile(RasterDeviceFontKey(7, 2)), nullptr);
  EXPECT_EQ(engine.GetFontFile(RasterDeviceFontKey(8, 1)), nullptr);
  EXPECT_EQ(static_cast<const RasterDeviceFontKey*>(file->GetKey())->GetSubstituteIndex(), 3);
  // Translation does not make a new font; the same glyph matrix from another text matrix does.
  const double moved[6] = {2, 0, 0, -2, 100, 100};
  EXPECT_EQ(engine.GetFont(file, t, moved), font);
  const double t2[4] = {20, 0, 0, 20};
  const double half[6] = {1, 0, 0, -1, 0, 0};
  RasterFont* other = engine.GetFont(file, t2, half);
  EXPECT_NE(other, font);
  EXPECT_EQ(engine.GetCachedFont(1), font);
}

// Every temporary font file is gone after a failed load at once, and after the engine (the document) ends.
TEST(RasterFontEngine, NoTemporaryFontFileOutlivesItsLoadOrTheDocument) {
  if (!fonttest::Exists(fonttest::kDejaVu) || !fonttest::Exists(fonttest::kNimbusType1)) GTEST_FAIL() << "font file missing";
  testsupport::ScratchDir dir;
  testsupport::ScopedEnv tmp("TMPDIR", dir.path().c_str());
  const std::vector<unsigned char> tt = testsupport::ReadFileBytes(fonttest::kDejaVu);
  const std::vector<unsigned char> t1 = testsupport::ReadFileBytes(fonttest::kNimbusType1);
  const std::vector<unsigned char> junk(3000, 0x5A);
  std::vector<unsigned char> truncated(tt.begin(), tt.begin() + 600);
  const char* const names[256] = {};
  {
    RasterFontEngine engine(true, false, true);
    // Embedded TrueType: the device's file goes as soon as the repaired copy loads.
    std::string name = fonttest::WriteTemp(tt);
    RasterFontFile* a = engine.LoadTrueTypeFont(Key(1), name.c_str(), 0, true, nullptr, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(fonttest::Exists(name.c_str()));
    EXPECT_TRUE(fonttest::Exists(a->GetFileName()->GetData()));
    EXPECT_TRUE(a->DeletesFile());
    fonttest::FontAt(&engine, a, 12);
    // Embedded Type 1: the device's file is the font file's.
    name = fonttest::WriteTemp(t1);
    RasterFontFile* b = engine.LoadType1Font(Key(2), name.c_str(), true, names);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->GetFileName()->GetData(), name.c_str());
    fonttest::FontAt(&engine, b, 12);
    EXPECT_EQ(fonttest::CountFiles(dir.path()), 2);
    // Failed loads of every loader leave nothing behind: not the input, not a copy.
    for (const std::vector<unsigned char>* bytes : std::vector<const std::vector<unsigned char>*>{&junk, &truncated}) {
      name = fonttest::WriteTemp(*bytes);
      EXPECT_EQ(engine.LoadTrueTypeFont(Key(3), name.c_str(), 0, true, nullptr, 0), nullptr);
      name = fonttest::WriteTemp(*bytes);
      EXPECT_EQ(engine.LoadTrueTypeFont(Key(3), name.c_str(), 5, true, nullptr, 0), nullptr);
      name = fonttest::WriteTemp(*bytes);
      EXPECT_EQ(engine.LoadType1Font(Key(3), name.c_str(), true, names), nullptr);
      name = fonttest::WriteTemp(*bytes);
      EXPECT_EQ(engine.LoadCidFont(Key(3), name.c_str(), true), nullptr);
      name = fonttest::WriteTemp(*bytes);
      EXPECT_EQ(engine.LoadOpenTypeCffCidFont(Key(3), name.c_str(), true, nullptr, 0), nullptr);
    }
    // A Type 1 program is no TrueType font, and a TrueType file handed to the TrueType loader as face 3 has
    // no such face.
    name = fonttest::WriteTemp(t1);
    EXPECT_EQ(engine.LoadTrueTypeFont(Key(3), name.c_str(), 0, true, nullptr, 0), nullptr);
    name = fonttest::WriteTemp(tt);
    EXPECT_EQ(engine.LoadTrueTypeFont(Key(3), name.c_str(), 3, true, nullptr, 0), nullptr);
    EXPECT_EQ(fonttest::CountFiles(dir.path()), 2);
    // A file loaded but never made into a font waits for the end of the document.
    name = fonttest::WriteTemp(tt);
    ASSERT_NE(engine.LoadTrueTypeFont(Key(4), name.c_str(), 0, true, nullptr, 0), nullptr);
    EXPECT_EQ(fonttest::CountFiles(dir.path()), 3);
    EXPECT_EQ(engine.GetFreeTypeEngine()->GetFileCount(), 3);
  }
  EXPECT_EQ(fonttest::CountFiles(dir.path()), 0);

  // Without FreeType nothing loads, and a handed-over file is still removed.
  RasterFontEngine none(false, false, true);
  EXPECT_FALSE(none.HasFreeType());
  const std::string name = fonttest::WriteTemp(tt);
  EXPECT_EQ(none.LoadTrueTypeFont(Key(1), name.c_str(), 0, true, nullptr, 0), nullptr);
  EXPECT_EQ(none.LoadType1Font(Key(1), fonttest::kNimbusType1, false, names), nullptr);
  EXPECT_EQ(none.GetFont(nullptr, fonttest::kTopDown, fonttest::kTopDown), nullptr);
  EXPECT_EQ(fonttest::CountFiles(dir.path()), 0);
  // Installed files are never touched.
  EXPECT_TRUE(fonttest::Exists(fonttest::kNimbusType1));
}

// A TrueType collection face is loaded from a copy of that face alone.
TEST(RasterFontEngine, CollectionFacesLoadFromTheirRepairedCopy) {
  const char kWqy[] = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
  if (!fonttest::Exists(kWqy)) GTEST_FAIL() << "font file missing";
  RasterFontEngine engine(true, false, true);
  for (int face = 0; face < 2; ++face) {
    RasterFontFile* file = engine.LoadTrueTypeFont(Key(face + 1), kWqy, face, false, nullptr, 0);
    ASSERT_NE(file, nullptr);
    RasterFont* font = fonttest::FontAt(&engine, file, 16);
    const FT_UInt index = fonttest::DirectIndex(kWqy, face, 0x6C38);  // 永
    ASSERT_NE(index, 0u);
    const fonttest::Glyph ours = fonttest::Get(font, static_cast<int32_t>(index));
    const fonttest::Glyph ref = fonttest::RenderDirect(kWqy, face, index, font->GetMatrix(), 0,
                                                       static_cast<RasterFreeTypeFont*>(font)->GetLoadFlags(), true);
    ASSERT_TRUE(ours.ok && ref.ok);
    EXPECT_TRUE(ours.data == ref.data);
  }
}

// FreeType maps CIDs to glyphs itself in a bare CID-keyed CFF program but reads the glyph indices of an
// OpenType-wrapped one as they stand; the engine maps those CIDs through the CFF charset.
TEST(RasterFontEngine, OpenTypeCidFontsMapCidsThroughTheirCharset) {
  if (!fonttest::Exists(fonttest::kNotoCjk)) GTEST_FAIL() << "font file missing";
  if (testsupport::RunCommand("/usr/bin/python3 -c 'import fontTools.subset' 2>/dev/null") != 0) {
    GTEST_FAIL() << "no fontTools";
  }
  testsupport::ScratchDir dir;
  // A subset keeps the CIDs of its glyphs in the charset while renumbering the glyphs.
  const std::string script =
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "from fontTools import subset\n"
      "f = TTFont(sys.argv[1], fontNumber=0)\n"
      "opts = subset.Options(); opts.notdef_outline = True\n"
      "s = subset.Subsetter(opts); s.populate(unicodes=[0x6C38, 0x6771, 0x4EAC, 0x41])\n"
      "s.subset(f)\n"
      "f.save(sys.argv[2] + '.otf')\n"
      "open(sys.argv[2] + '.cff', 'wb').write(f.reader['CFF '])\n"
      "cs = f['CFF '].cff.topDictIndex[0].charset\n"
      "open(sys.argv[2] + '.txt', 'w').write(' '.join(str(int(n[3:])) for n in cs[1:]))\n";
  testsupport::WriteFileBytes(dir.File("subset.py"), script.data(), script.size());
  ASSERT_EQ(testsupport::RunCommand("/usr/bin/python3 " + dir.File("subset.py") + " " + fonttest::kNotoCjk + " " +
                                    dir.File("sub")),
            0);
  std::vector<int> cids;
  {
    const std::vector<unsigned char> text = testsupport::ReadFileBytes(dir.File("sub.txt"));
    std::string s(text.begin(), text.end());
    for (size_t pos = 0; pos < s.size();) {
      size_t end = s.find(' ', pos);
      if (end == std::string::npos) end = s.size();
      cids.push_back(std::stoi(s.substr(pos, end - pos)));
      pos = end + 1;
    }
  }
  ASSERT_GE(cids.size(), 4u);  // the four characters and what their layout features reach
  const std::string otf = dir.File("sub.otf"), cff = dir.File("sub.cff");
  RasterFontEngine engine(true, false, true);
  RasterFontFile* wrapped = engine.LoadOpenTypeCffCidFont(Key(1), otf.c_str(), false, nullptr, 0);
  RasterFontFile* bare = engine.LoadCidFont(Key(2), cff.c_str(), false);
  ASSERT_NE(wrapped, nullptr);
  ASSERT_NE(bare, nullptr);
  RasterFont* wrappedFont = fonttest::FontAt(&engine, wrapped, 24);
  RasterFont* bareFont = fonttest::FontAt(&engine, bare, 24);
  const int32_t flags = static_cast<RasterFreeTypeFont*>(wrappedFont)->GetLoadFlags();
  for (size_t glyph = 1; glyph <= cids.size(); ++glyph) {
    const int cid = cids[glyph - 1];
    SCOPED_TRACE(testing::Message() << "glyph " << glyph << " CID " << cid);
    ASSERT_GT(cid, 4);
    // FreeType on its own: the CID is no glyph index of the wrapped program.
    EXPECT_FALSE(fonttest::RenderDirect(otf.c_str(), 0, static_cast<FT_UInt>(cid), wrappedFont->GetMatrix(), 0,
                                        flags, true)
                     .ok);
    const fonttest::Glyph ref =
        fonttest::RenderDirect(otf.c_str(), 0, static_cast<FT_UInt>(glyph), wrappedFont->GetMatrix(), 0, flags, true);
    ASSERT_TRUE(ref.ok);
    const fonttest::Glyph viaCharset = fonttest::Get(wrappedFont, cid);
    const fonttest::Glyph viaFreeType = fonttest::Get(bareFont, cid);
    ASSERT_TRUE(viaCharset.ok && viaFreeType.ok);
    EXPECT_TRUE(viaCharset.data == ref.data);
    EXPECT_TRUE(viaFreeType.data == ref.data);
  }
  // A map of the document's own takes precedence over the charset.
  RasterCodeMap map(CheckedAllocArrayOf<int>(2));
  map[0] = 0;
  map[1] = 2;
  RasterFontFile* mapped = engine.LoadOpenTypeCffCidFont(Key(3), otf.c_str(), false, std::move(map), 2);
  ASSERT_NE(mapped, nullptr);
  RasterFont* mappedFont = fonttest::FontAt(&engine, mapped, 24);
  EXPECT_TRUE(fonttest::Get(mappedFont, 1).data == fonttest::Get(wrappedFont, cids[1]).data);
}

// Faces of an OpenType CFF collection other than the first load as that face.
TEST(RasterFontEngine, OpenTypeCffCollectionFaces) {
  if (!fonttest::Exists(fonttest::kNotoCjk)) GTEST_FAIL() << "font file missing";
  RasterFontEngine engine(true, false, true);
  RasterFontFile* file = engine.LoadOpenTypeCffCidFont(Key(1), fonttest::kNotoCjk, false, nullptr, 0, 2);
  ASSERT_NE(file, nullptr);
  auto* ft = static_cast<RasterFreeTypeFontFile*>(file);
  EXPECT_EQ(ft->GetFace()->face_index, 2);
  EXPECT_GT(ft->GetMapLength(), 60000);
  RasterFont* font = fonttest::FontAt(&engine, file, 16);
  const FT_UInt index = fonttest::DirectIndex(fonttest::kNotoCjk, 2, 0x6C38);
  ASSERT_NE(index, 0u);
  // Noto's CIDs are its glyph indices.
  EXPECT_EQ(ft->GetMap()[index], static_cast<int>(index));
  const fonttest::Glyph ref = fonttest::RenderDirect(fonttest::kNotoCjk, 2, index, font->GetMatrix(), 0,
                                                     static_cast<RasterFreeTypeFont*>(font)->GetLoadFlags(), true);
  EXPECT_TRUE(fonttest::Get(font, static_cast<int32_t>(index)).data == ref.data);
}
