// To-Unicode maps: bfchar and bfrange entries (single and multiple values, arrays, lowered ranges), later entries
// replacing earlier ones, usecmap files (also one that uses itself), the configured CID-to-Unicode and remap
// files, collection tables from UCS2 CMaps, the caches and the settings accessors over them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ByteString.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/fonts/PdfToUnicodeMap.h"
#include "engine/fonts/PdfToUnicodeMapCache.h"
#include "tests/engine/fonts/PdfFontsTestSupport.h"

using fontstest::ScopedSettings;
using fontstest::WriteText;

namespace {

using MapRef = fontstest::Held<PdfToUnicodeMap>;

// Lookup writes up to capacity values and returns how many it wrote. out holds 8, so capacity must
// not exceed 8.
std::vector<uint32_t> Get(PdfToUnicodeMap* map, uint32_t code, int32_t capacity = 8) {
  uint32_t out[8] = {};
  int32_t n = map->Lookup(code, out, capacity);
  return std::vector<uint32_t>(out, out + n);
}

// bits is the code width given to ParseCMap. Callers hold the result in a MapRef, which releases
// it.
PdfToUnicodeMap* Parse(const std::string& text, int32_t bits) {
  ByteString s(text.data(), static_cast<int32_t>(text.size()));
  return PdfToUnicodeMap::ParseCMap(&s, bits);
}

using U = std::vector<uint32_t>;

TEST(PdfToUnicodeMapTest, CharsAndRanges) {
  MapRef map(
      Parse("2 beginbfchar <41> <00410301> <42> <0062> endbfchar\n"
            "1 beginbfrange <20> <22> <0041> endbfrange\n"
            "2 beginbfrange <30> <31> <00660069> <01> <03> [<0041> /x <0043>] endbfrange\n",
            16));
  EXPECT_EQ(Get(map.get(), 0x41), (U{0x41, 0x301}));
  // With capacity 1, only the first value is returned.
  EXPECT_EQ(Get(map.get(), 0x41, 1), (U{0x41}));
  EXPECT_EQ(Get(map.get(), 0x42), (U{0x62}));
  EXPECT_EQ(Get(map.get(), 0x20), (U{0x41}));
  EXPECT_EQ(Get(map.get(), 0x22), (U{0x43}));
  EXPECT_EQ(Get(map.get(), 0x30), (U{0x66, 0x69}));
  // A range with a multi-value start increments only the last value: 0x31 gives 0x66 0x6A.
  EXPECT_EQ(Get(map.get(), 0x31), (U{0x66, 0x6A}));
  EXPECT_EQ(Get(map.get(), 0x01), (U{0x41}));
  // In the array form each code takes its own element. The name /x at 0x02 gives nothing, and 0x04
  // lies past the range.
  EXPECT_EQ(Get(map.get(), 0x02), U{});
  EXPECT_EQ(Get(map.get(), 0x03), (U{0x43}));
  EXPECT_EQ(Get(map.get(), 0x04), U{});
  map->Validate();
}

TEST(PdfToUnicodeMapTest, CodesAndRangesAtTheLimits) {
  MapRef eight(Parse("1 beginbfrange <F0> <1FF> <0030> endbfrange 1 beginbfchar <0100> <0058> endbfchar", 8));
  EXPECT_EQ(Get(eight.get(), 0xF0), (U{0x30}));
  // 0xFF gives 0x30 + (0xFF − 0xF0) = 0x3F.
  EXPECT_EQ(Get(eight.get(), 0xFF), (U{0x3F}));
  EXPECT_EQ(Get(eight.get(), 0x100), (U{0x58}));  // a bfchar code above the 8-bit range is still stored
  // Codes beyond 16 bits are kept aside, not in a table grown to them; later entries still replace earlier ones.
  MapRef big(Parse("4 beginbfchar <1000000> <0041> <FFFFFF> <0042> <123456> <00660069> <FFFFFF> <0043> endbfchar "
                   "1 beginbfchar <0101> <0044> endbfchar",
                   16));
  // The largest code below 16 bits, 0x101, grows the table from 256 to 512. The large codes do not
  // size it.
  EXPECT_EQ(big->GetTableLength(), 512);
  // The later <FFFFFF> entry replaces the earlier 0x42.
  EXPECT_EQ(Get(big.get(), 0xFFFFFF), (U{0x43}));
  EXPECT_EQ(Get(big.get(), 0x123456), (U{0x66, 0x69}));
  EXPECT_EQ(Get(big.get(), 0x101), (U{0x44}));
  EXPECT_EQ(Get(big.get(), 0x1000000), U{});
  EXPECT_EQ(Get(big.get(), 0x123457), U{});
  MapRef copy(big->Copy());
  // The copy keeps the entries stored outside the table.
  EXPECT_EQ(Get(copy.get(), 0x123456), (U{0x66, 0x69}));
  copy->Validate();
  MapRef small(Parse("", 16));
  EXPECT_EQ(small->GetTableLength(), 256);
  EXPECT_EQ(Get(small.get(), 256), U{});
  MapRef identity(PdfToUnicodeMap::MakeIdentity());
  EXPECT_EQ(Get(identity.get(), 0x12345), (U{0x12345}));
  // The identity map has no table and returns each code as itself.
  EXPECT_EQ(identity->GetTableLength(), 0);
  // A NUL byte ends the text.
  const char kWithNul[] = "1 beginbfchar <41> <0061> endbfchar\0 1 beginbfchar <42> <0062> endbfchar";
  // sizeof − 1 drops only the literal's terminator, so the embedded NUL reaches the parser.
  MapRef nul(Parse(std::string(kWithNul, sizeof kWithNul - 1), 16));
  EXPECT_EQ(Get(nul.get(), 0x41), (U{0x61}));
  EXPECT_EQ(Get(nul.get(), 0x42), U{});
}

TEST(PdfToUnicodeMapTest, LaterEntriesReplaceEarlierOnesWhateverTheirLength) {
  MapRef map(
      Parse("1 beginbfchar <01> <00660066> endbfchar 1 beginbfchar <01> <006600660069> endbfchar\n"
            "1 beginbfchar <02> <00660066> endbfchar 1 beginbfchar <02> <0041> endbfchar\n"
            "1 beginbfchar <03> <0041> endbfchar 1 beginbfchar <03> <00660066> endbfchar\n"
            "1 beginbfrange <04> <05> <00410042> endbfrange 1 beginbfchar <05> <0043> endbfchar\n",
            16));
  // A longer value replaces a shorter one (code 1), a shorter one replaces a longer one (code 2),
  // and a single value grows to two (code 3).
  EXPECT_EQ(Get(map.get(), 1), (U{0x66, 0x66, 0x69}));
  EXPECT_EQ(Get(map.get(), 2), (U{0x41}));
  EXPECT_EQ(Get(map.get(), 3), (U{0x66, 0x66}));
  EXPECT_EQ(Get(map.get(), 4), (U{0x41, 0x42}));
  // The bfchar for 5 replaces the value the range gave it.
  EXPECT_EQ(Get(map.get(), 5), (U{0x43}));
  // UTF-16 surrogate pairs are one character; a lone surrogate stays as it is.
  MapRef utf16(
      Parse("2 beginbfchar <01> <D83DDE00> <02> <0041D83D0042> endbfchar "
            "1 beginbfrange <03> <04> <D83DDE00> endbfrange",
            16));
  EXPECT_EQ(Get(utf16.get(), 1), (U{0x1F600}));
  // D83D is followed by 0042 rather than a low surrogate, so it stays as a separate value.
  EXPECT_EQ(Get(utf16.get(), 2), (U{0x41, 0xD83D, 0x42}));
  // The range's second code gives the next code point after U+1F600.
  EXPECT_EQ(Get(utf16.get(), 4), (U{0x1F601}));
  // Merging a ToUnicode stream into an encoding's map: its entries win, the rest stays.
  uint32_t values[256] = {};
  values[0x41] = 0x41;
  values[0x42] = 0x42;
  // Make8Bit builds the map from one value per byte code.
  MapRef font(PdfToUnicodeMap::Make8Bit(values));
  ByteString text("1 beginbfchar <41> <00460049> endbfchar");
  font->MergeCMap(&text, 8);
  EXPECT_EQ(Get(font.get(), 0x41), (U{0x46, 0x49}));
  EXPECT_EQ(Get(font.get(), 0x42), (U{0x42}));
  // SetMapping follows the same rule.
  uint32_t three[3] = {1, 2, 3};
  font->SetMapping(0x42, three, 3);
  // The second call gives two values, replacing the three set just before.
  font->SetMapping(0x42, three + 1, 2);
  EXPECT_EQ(Get(font.get(), 0x42), (U{2, 3}));
  font->SetMapping(0x42, three, 1);
  EXPECT_EQ(Get(font.get(), 0x42), (U{1}));
  font->Validate();
}

TEST(PdfToUnicodeMapTest, WideRangesAreBoundedWork) {
  // Thousands of full 16-bit ranges would take minutes; the parse stops at its budget.
  std::string text;
  // There are 64 ranges of 65536 codes each. All are identical, so the check holds however many of
  // them are applied.
  for (int i = 0; i < 64; ++i) text += "1 beginbfrange <0000> <FFFF> <00410042> endbfrange\n";
  MapRef map(Parse(text, 16));
  // The offset is added to the last value without wrapping at 16 bits: 0x42 + 0xFFFF = 0x10041.
  EXPECT_EQ(Get(map.get(), 0xFFFF), (U{0x41, 0x42 + 0xFFFF}));
  map->Validate();
}

TEST(PdfToUnicodeMapTest, UseCMapFilesAndSelfUse) {
  testsupport::ScratchDir dir;
  WriteText(dir.File("Base"), "1 beginbfchar <41> <0061> endbfchar");
  WriteText(dir.File("Self"), "/Self usecmap 1 beginbfchar <42> <0062> endbfchar");
  WriteText(dir.File("A"), "/B usecmap 1 beginbfchar <43> <0063> endbfchar");
  WriteText(dir.File("B"), "/A usecmap 1 beginbfchar <44> <0064> endbfchar");
  ScopedSettings settings("to-unicode-folder " + dir.path() + "\n");
  // Names are looked up as files in to-unicode-folder. Self uses itself and A and B use each
  // other, yet the parse must end. /Missing is skipped.
  MapRef map(Parse("/Base usecmap /Self usecmap /A usecmap /Missing usecmap", 16));
  EXPECT_EQ(Get(map.get(), 0x41), (U{0x61}));
  EXPECT_EQ(Get(map.get(), 0x42), (U{0x62}));
  EXPECT_EQ(Get(map.get(), 0x43), (U{0x63}));
  // 0x44 comes from B, reached only through A.
  EXPECT_EQ(Get(map.get(), 0x44), (U{0x64}));
}

TEST(PdfToUnicodeMapTest, ConfiguredFilesThroughTheSettingsCaches) {
  testsupport::ScratchDir dir;
  // Line i gives the value of CID i. The line that is not a number gives nothing, and text after a
  // value is ignored.
  WriteText(dir.File("japan.txt"), "0000\n0041\nnot a number\n4e00 trailing\n");
  // The comment line, the bad code "zz" and the line with no value add no entry. The code
  // 0x10000000 does not grow the table.
  WriteText(dir.File("remap.txt"), "0041 0061\n# comment\n0042 0062 0063\nzz 0001\n0043\n10000000 0041\n");
  ScopedSettings settings("collection-to-unicode Adobe-Japan1 " + dir.File("japan.txt") +
                          "\nfont-unicode-remap Mincho " + dir.File("remap.txt") +
                          "\ncollection-to-unicode Adobe-GB1 " + dir.File("missing.txt") + "\n");
  PdfGlobalSettings* s = PdfGlobalSettings::Current();
  ByteString japan("Adobe-Japan1");
  MapRef cid(s->AcquireCollectionUnicodeMap(&japan));
  ASSERT_NE(cid.get(), nullptr);
  // The table has one entry per line: four lines give length 4.
  EXPECT_EQ(cid->GetTableLength(), 4);
  EXPECT_EQ(Get(cid.get(), 1), (U{0x41}));
  EXPECT_EQ(Get(cid.get(), 2), U{});
  EXPECT_EQ(Get(cid.get(), 3), (U{0x4E00}));
  EXPECT_TRUE(cid->Matches(&japan));
  MapRef again(s->AcquireCollectionUnicodeMap(&japan));
  EXPECT_EQ(again.get(), cid.get());
  // Each acquire adds a reference, and the cache holds one more.
  EXPECT_EQ(cid->GetRefCount(), 3);  // two callers and the cache
  ByteString gb("Adobe-GB1");
  // A configured file that does not exist yields no map.
  EXPECT_EQ(s->AcquireCollectionUnicodeMap(&gb), nullptr);
  ByteString korea("Adobe-Nowhere");  // nothing installed or configured
  EXPECT_EQ(s->AcquireCollectionUnicodeMap(&korea), nullptr);

  // "Mincho" matches as a part of the full font name.
  ByteString font("ABCDEE+MS-Mincho");
  MapRef remap(s->AcquireFontUnicodeRemap(&font));
  ASSERT_NE(remap.get(), nullptr);
  // The length is the highest stored code plus one: 0x42 + 1 = 0x43.
  EXPECT_EQ(remap->GetTableLength(), 0x43);
  EXPECT_EQ(Get(remap.get(), 0x41), (U{0x61}));
  EXPECT_EQ(Get(remap.get(), 0x42), (U{0x62, 0x63}));
  // A line with only a code gives no values.
  EXPECT_EQ(Get(remap.get(), 0x43), U{});
  ByteString other("Arial");
  EXPECT_EQ(s->AcquireFontUnicodeRemap(&other), nullptr);
  ByteString missing((dir.File("none.txt")).c_str());
  EXPECT_EQ(PdfToUnicodeMap::ParseUnicodeToUnicodeFile(&missing), nullptr);
  EXPECT_EQ(PdfToUnicodeMap::ParseCidToUnicodeFile(&missing, &japan), nullptr);
}

TEST(PdfToUnicodeMapTest, CollectionTableFromItsUcs2CMapWhenNoFileIsConfigured) {
  testsupport::ScratchDir cmaps;
  testsupport::ScratchDir dir;
  WriteText(cmaps.File("Test-Coll-UCS2"),
            "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
            "3 beginbfchar <0000> <fffd> <0001> <0020> <0102> <d840dc0b> endbfchar\n"
            "1 beginbfrange <0022> <0024> <0041> endbfrange\n"
            "endcmap CMapName currentdict /CMap defineresource pop end end\n");
  WriteText(cmaps.File("Both-Coll-UCS2"), "1 beginbfchar <0001> <0061> endbfchar");
  WriteText(dir.File("both.txt"), "0000\n0062\n");
  // The UCS2 CMap is found in the collection's cmap folder under the name "<collection>-UCS2".
  ScopedSettings settings("cmap-folder Test-Coll " + cmaps.path() + "\ncmap-folder Both-Coll " + cmaps.path() +
                          "\ncmap-folder Other-Coll " + dir.path() +
                          "\ncollection-to-unicode Both-Coll " + dir.File("both.txt") + "\n");
  PdfGlobalSettings* s = PdfGlobalSettings::Current();
  ByteString test("Test-Coll");
  MapRef map(s->AcquireCollectionUnicodeMap(&test));
  ASSERT_NE(map.get(), nullptr);
  EXPECT_TRUE(map->Matches(&test));
  // 0x23 lies in the range <0022> <0024>, so it gets 0x41 + 1 = 0x42.
  EXPECT_EQ(Get(map.get(), 1), (U{0x20}));
  EXPECT_EQ(Get(map.get(), 0x23), (U{0x42}));
  // The surrogate pair D840 DC0B combines into U+2000B.
  EXPECT_EQ(Get(map.get(), 0x102), (U{0x2000B}));
  EXPECT_EQ(Get(map.get(), 2), U{});
  EXPECT_EQ(Get(map.get(), 0), U{});  // U+FFFD stands for no character
  map->Validate();
  MapRef again(s->AcquireCollectionUnicodeMap(&test));  // read once, then kept
  EXPECT_EQ(again.get(), map.get());
  // A configured file wins over the CMap.
  ByteString both("Both-Coll");
  MapRef configured(s->AcquireCollectionUnicodeMap(&both));
  ASSERT_NE(configured.get(), nullptr);
  // The file gives 0x62 for CID 1, not the CMap's 0x61.
  EXPECT_EQ(Get(configured.get(), 1), (U{0x62}));
  // A folder without the CMap gives nothing.
  ByteString other("Other-Coll");
  // dir holds no Other-Coll-UCS2 file.
  EXPECT_EQ(s->AcquireCollectionUnicodeMap(&other), nullptr);
}

TEST(PdfToUnicodeMapTest, CacheKeepsTheMostRecentlyUsed) {
  // The cache holds at most two maps.
  PdfToUnicodeMapCache cache(2);
  testsupport::ScratchDir dir;
  std::vector<PdfToUnicodeMap*> maps;
  for (int i = 0; i < 3; ++i) {
    std::string path = dir.File(std::string("m") + std::to_string(i));
    WriteText(path, "0041\n");
    ByteString p(path.c_str());
    ByteString tag(("tag" + std::to_string(i)).c_str());
    maps.push_back(PdfToUnicodeMap::ParseCidToUnicodeFile(&p, &tag));
  }
  cache.Add(maps[0]);
  cache.Add(maps[1]);
  ByteString tag0("tag0");
  // Get returns the map with an added reference, which is released below, and makes it the most
  // recently used.
  PdfToUnicodeMap* hit = cache.Get(&tag0);
  EXPECT_EQ(hit, maps[0]);
  // Slot 0 holds the most recently used map.
  EXPECT_EQ(cache.GetSlot(0), maps[0]);
  hit->Release();
  cache.Add(maps[2]);  // pushes out tag1, the least recently used
  // Eviction drops the cache's reference, so only the test's own reference is left.
  EXPECT_EQ(maps[1]->GetRefCount(), 1);
  ByteString tag1("tag1");
  EXPECT_EQ(cache.Get(&tag1), nullptr);
  // These release the test's references. maps[0] and maps[2] are still held by the cache.
  for (PdfToUnicodeMap* m : maps) m->Release();
}

}  // namespace
