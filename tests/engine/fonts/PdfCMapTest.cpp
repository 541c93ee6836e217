// CMaps: ranges and single codes, lookups that run out of bytes, the identity CMaps, usecmap (also of a CMap
// that uses itself), embedded CMap streams, the four-slot cache, and Adobe's predefined CMaps checked against
// the CID columns of Adobe's cid2code.txt tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "engine/document/PdfGlobalSettings.h"
#include "engine/fonts/PdfCMap.h"
#include "engine/fonts/PdfCMapCache.h"
#include "tests/engine/fonts/PdfFontsTestSupport.h"

using fontstest::ParsedObject;
using fontstest::ScopedSettings;
using fontstest::WriteText;

namespace {

using CMapRef = fontstest::Held<PdfCMap>;

PdfCMap* FromText(const std::string& text) {
  PdfCMap* cmap = new PdfCMap(new ByteString("Adobe-Japan1"), nullptr);
  PdfPostScriptTokenizer::TextSource source{text.data(), static_cast<int32_t>(text.size()), 0};
  cmap->ParseText(nullptr, PdfPostScriptTokenizer::GetTextChar, &source);
  return cmap;
}

struct Result {
  uint32_t cid;
  uint32_t code;
  int32_t used;
};
Result Look(PdfCMap* cmap, std::vector<unsigned char> bytes) {
  Result r{0, 0, 0};
  r.cid = cmap->Lookup(bytes.data(), static_cast<int32_t>(bytes.size()), &r.code, &r.used);
  return r;
}

TEST(PdfCMapTest, RangesSingleCodesAndShortInput) {
  CMapRef cmap(
      FromText("1 begincidrange <8140> <817e> 633 endcidrange\n"
               "% a comment naming begincidrange starts nothing\n"
               "2 begincidchar <41> 7 <42 17 endcidchar\n"));
  Result r = Look(cmap.get(), {0x81, 0x40});
  EXPECT_EQ(r.cid, 633u);
  EXPECT_EQ(r.used, 2);
  EXPECT_EQ(r.code, 0x8140u);
  EXPECT_EQ(Look(cmap.get(), {0x81, 0x7E}).cid, 695u);
  r = Look(cmap.get(), {0x81});  // the string ends inside a two-byte code
  EXPECT_EQ(r.cid, 0u);
  EXPECT_EQ(r.used, 1);
  EXPECT_EQ(r.code, 0x81u);
  r = Look(cmap.get(), {0x20, 0x41});  // an unset one-byte entry
  EXPECT_EQ(r.cid, 0u);
  EXPECT_EQ(r.used, 1);
  EXPECT_EQ(Look(cmap.get(), {0x41}).cid, 7u);
  EXPECT_EQ(Look(cmap.get(), {0x42}).cid, 0u);  // "<42" lacks its ">"
  EXPECT_EQ(cmap->GetWritingMode(), 0);
  cmap->Validate();
}

TEST(PdfCMapTest, LaterRangesOverwriteButNeverReplaceLongerCodes) {
  CMapRef cmap(
      FromText("2 begincidrange <8140> <8142> 10 <8141> <8141> 20 endcidrange\n"
               "1 begincidrange <80> <82> 100 endcidrange\n"
               "2 begincidrange <0000> <0001> 5 <00> <00> 9 endcidrange\n"));
  EXPECT_EQ(Look(cmap.get(), {0x81, 0x40}).cid, 10u);
  EXPECT_EQ(Look(cmap.get(), {0x81, 0x41}).cid, 20u);
  EXPECT_EQ(Look(cmap.get(), {0x81, 0x42}).cid, 12u);
  EXPECT_EQ(Look(cmap.get(), {0x80}).cid, 100u);
  EXPECT_EQ(Look(cmap.get(), {0x82}).cid, 102u);
  Result r = Look(cmap.get(), {0x81, 0x40});  // 0x81 still leads two-byte codes
  EXPECT_EQ(r.used, 2);
  EXPECT_EQ(Look(cmap.get(), {0x00, 0x01}).cid, 6u);
  // Codes of more than four bytes do not fit a code and are skipped; a range whose end is below its start adds
  // nothing.
  CMapRef odd(FromText("1 begincidchar <0102030405> 9 endcidchar 1 begincidrange <50> <4f> 3 endcidrange"));
  EXPECT_EQ(Look(odd.get(), {0x01, 0x02, 0x03, 0x04, 0x05}).cid, 0u);
  EXPECT_EQ(Look(odd.get(), {0x4F}).cid, 0u);
  EXPECT_EQ(Look(odd.get(), {0x50}).cid, 0u);
}

// Embedded CMaps written like to-Unicode maps (bfchar and bfrange, hexadecimal destinations taken as CIDs),
// ranges whose leading bytes vary, and codespace ranges that decide the length of codes nothing maps.
TEST(PdfCMapTest, BfSectionsWideRangesAndCodespaces) {
  const char* text =
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "2 beginbfchar <0041> <0024> <0042> <01F4> endbfchar\n"
      "2 beginbfrange <0050> <0052> <0100> <0060> <0061> [<0007> <0009>] endbfrange\n"
      "1 begincidrange <1000> <12FF> 3000 endcidrange\n"
      "1 beginbfchar <0043> /notACid endbfchar\n";
  CMapRef cmap(FromText(text));
  struct Case {
    std::vector<unsigned char> bytes;
    uint32_t cid;
    int32_t used;
  };
  const Case cases[] = {
      {{0x00, 0x41}, 0x24, 2},   {{0x00, 0x42}, 500, 2},   {{0x00, 0x51}, 0x101, 2},
      {{0x00, 0x61}, 9, 2},      {{0x11, 0x00}, 3256, 2},  {{0x12, 0xFF}, 3767, 2},
      {{0x00, 0x43}, 0, 2},      {{0x20, 0x20}, 0, 2},     {{0x00}, 0, 1},
  };
  for (const Case& c : cases) {
    Result r = Look(cmap.get(), c.bytes);
    EXPECT_EQ(r.cid, c.cid) << std::hex << int(c.bytes[0]) << " " << int(c.bytes.back());
    EXPECT_EQ(r.used, c.used) << std::hex << int(c.bytes[0]) << " " << int(c.bytes.back());
  }
  // A one-byte codespace beside a two-byte one: unmapped codes take the shortest range that fits.
  CMapRef mixed(FromText("2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange\n"
                         "1 beginbfchar <8140> <0633> endbfchar"));
  EXPECT_EQ(Look(mixed.get(), {0x81, 0x40}).cid, 0x633u);
  EXPECT_EQ(Look(mixed.get(), {0x90, 0x40}).used, 2);
  EXPECT_EQ(Look(mixed.get(), {0x41, 0x40}).used, 1);
  // A range over every four-byte code is refused rather than walked, and many wide ranges stop once a CMap's
  // ranges have covered a bounded number of codes.
  CMapRef huge(FromText("1 begincidrange <00000000> <FFFFFFFF> 1 endcidrange"));
  EXPECT_EQ(Look(huge.get(), {0x00, 0x00, 0x00, 0x05}).cid, 0u);
  std::string many = "300 begincidrange\n";
  for (int i = 0; i < 300; ++i) many += "<000000> <FFFFFF> " + std::to_string(i) + "\n";
  CMapRef wide(FromText(many + "endcidrange\n"));
  EXPECT_EQ(Look(wide.get(), {0x00, 0x01, 0x02}).cid, 0x102u);
  wide->Validate();
  cmap->Validate();
}

TEST(PdfCMapTest, CodeVectorsAreBounded) {
  // Every four-byte code with new leading bytes costs three vectors of 256 entries: a few hundred kilobytes of
  // entries must not take gigabytes.
  std::string text = "20000 begincidchar\n";
  for (int i = 0; i < 20000; ++i) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "<%06x00> %d\n", i, i + 1);
    text += entry;
  }
  CMapRef cmap(FromText(text + "endcidchar\n"));
  EXPECT_EQ(Look(cmap.get(), {0x00, 0x00, 0x01, 0x00}).cid, 2u);
  EXPECT_EQ(Look(cmap.get(), {0x00, 0x4E, 0x1F, 0x00}).cid, 0u);  // entry 19999: past the limit
  cmap->Validate();
}

TEST(PdfCMapTest, WritingModeAndIdentityCMaps) {
  CMapRef vertical(FromText("/WMode 1 def"));
  EXPECT_EQ(vertical->GetWritingMode(), 1);
  ByteString collection("Adobe-Identity");
  for (const char* name : {"Identity-H", "Identity", "Identity-V"}) {
    ByteString n(name);
    CMapRef id(PdfCMap::ParseFile(nullptr, &collection, &n));
    ASSERT_NE(id.get(), nullptr) << name;
    EXPECT_TRUE(id->IsIdentity());
    EXPECT_EQ(id->GetWritingMode(), std::string(name) == "Identity-V" ? 1 : 0);
    Result r = Look(id.get(), {0x01, 0x02});
    EXPECT_EQ(r.cid, 0x0102u);
    EXPECT_EQ(r.used, 2);
    r = Look(id.get(), {0x01});
    EXPECT_EQ(r.cid, 0u);
    EXPECT_EQ(r.used, 1);
  }
  ByteString missing("No-Such-CMap");
  EXPECT_EQ(PdfCMap::ParseFile(nullptr, &collection, &missing), nullptr);
}

class PdfCMapFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteText(dir_.File("Base"), "1 begincidrange <0000> <00ff> 1000 endcidrange");
    WriteText(dir_.File("Uses-Base"), "/Base usecmap 1 begincidchar <0001> 5 endcidchar");
    WriteText(dir_.File("Self"), "1 begincidchar <0002> 6 endcidchar /Self usecmap");
    WriteText(dir_.File("Ping"), "/Pong usecmap 1 begincidchar <0003> 7 endcidchar");
    WriteText(dir_.File("Pong"), "/Ping usecmap 1 begincidchar <0004> 8 endcidchar");
    for (int i = 0; i < 24; ++i) {
      char text[96];
      std::snprintf(text, sizeof text, "/Chain%d usecmap 1 begincidchar <%04x> %d endcidchar", i + 1, i, i + 1);
      WriteText(dir_.File("Chain" + std::to_string(i)), text);
    }
    WriteText(dir_.File("Uses-Identity"), "/Identity-H usecmap 1 begincidchar <41> 9 endcidchar");
    for (int i = 0; i < 6; ++i) {
      WriteText(dir_.File(std::string("M") + std::to_string(i)), "1 begincidchar <00> 1 endcidchar");
    }
    settings_.reset(new ScopedSettings("cmap-folder Test-Coll " + dir_.path() + "\n"));
  }
  PdfCMap* Acquire(const char* name) {
    ByteString collection("Test-Coll");
    ByteString n(name);
    return PdfGlobalSettings::Current()->AcquireCMap(&collection, &n);
  }
  testsupport::ScratchDir dir_;
  std::unique_ptr<ScopedSettings> settings_;
};

TEST_F(PdfCMapFilesTest, UseCMapMergesTheOtherMapAndItsIdentity) {
  CMapRef uses(Acquire("Uses-Base"));
  ASSERT_NE(uses.get(), nullptr);
  EXPECT_EQ(Look(uses.get(), {0x00, 0x01}).cid, 5u);
  EXPECT_EQ(Look(uses.get(), {0x00, 0x02}).cid, 1002u);
  CMapRef identity(Acquire("Uses-Identity"));
  EXPECT_TRUE(identity->IsIdentity());
  EXPECT_EQ(Look(identity.get(), {0x41}).cid, 9u);
  Result r = Look(identity.get(), {0x30, 0x31});  // the vector answers first: an unset one-byte entry
  EXPECT_EQ(r.cid, 0u);
  EXPECT_EQ(r.used, 1);
}

TEST_F(PdfCMapFilesTest, ACMapThatUsesItselfEndsInsteadOfRecursing) {
  CMapRef self(Acquire("Self"));
  ASSERT_NE(self.get(), nullptr);
  EXPECT_EQ(Look(self.get(), {0x00, 0x02}).cid, 6u);
  CMapRef ping(Acquire("Ping"));
  ASSERT_NE(ping.get(), nullptr);
  EXPECT_EQ(Look(ping.get(), {0x00, 0x03}).cid, 7u);
  EXPECT_EQ(Look(ping.get(), {0x00, 0x04}).cid, 8u);  // Pong came in, its use of Ping was refused
}

TEST_F(PdfCMapFilesTest, EmbeddedStreamsUseOtherCMaps) {
  ParsedObject stream(
      "<< /UseCMap /Uses-Base /Length 38 >> stream\n"
      "1 begincidchar <0007> 70 endcidchar\n\nendstream");
  ASSERT_TRUE(stream.Value().IsStream());
  ByteString collection("Test-Coll");
  CMapRef embedded(PdfCMap::Parse(nullptr, &collection, &stream.Value()));
  ASSERT_NE(embedded.get(), nullptr);
  EXPECT_EQ(embedded->GetName(), nullptr);
  EXPECT_EQ(Look(embedded.get(), {0x00, 0x07}).cid, 70u);
  EXPECT_EQ(Look(embedded.get(), {0x00, 0x01}).cid, 5u);
  PdfValue number;
  number.InitInt(3);
  EXPECT_EQ(PdfCMap::Parse(nullptr, &collection, &number), nullptr);
}

TEST_F(PdfCMapFilesTest, UsesNestOnlySoDeep) {
  CMapRef chain(Acquire("Chain0"));
  ASSERT_NE(chain.get(), nullptr);
  for (int i = 0; i < 24; ++i) {
    uint32_t expected = i < PdfCMap::kMaxUseDepth ? static_cast<uint32_t>(i + 1) : 0u;
    EXPECT_EQ(Look(chain.get(), {0x00, static_cast<unsigned char>(i)}).cid, expected) << i;
  }
}

TEST_F(PdfCMapFilesTest, TheCacheKeepsTheFourMostRecentlyUsed) {
  PdfCMapCache cache;
  ByteString collection("Test-Coll");
  std::vector<PdfCMap*> got;
  for (int i = 0; i < 4; ++i) {
    ByteString name((std::string("M") + std::to_string(i)).c_str());
    PdfCMap* cmap = cache.Get(&collection, &name);
    ASSERT_NE(cmap, nullptr);
    EXPECT_EQ(cmap->GetRefCount(), 2);
    got.push_back(cmap);
  }
  ByteString m0("M0");
  PdfCMap* again = cache.Get(&collection, &m0);  // a hit moves M0 to the front
  EXPECT_EQ(again, got[0]);
  EXPECT_EQ(cache.GetSlot(0), got[0]);
  again->Release();
  ByteString m4("M4");
  PdfCMap* fifth = cache.Get(&collection, &m4);  // M1 is now the least recently used
  EXPECT_EQ(cache.GetSlot(0), fifth);
  EXPECT_EQ(got[1]->GetRefCount(), 1);
  EXPECT_EQ(got[0]->GetRefCount(), 2);
  ByteString missing("Missing");
  EXPECT_EQ(cache.Get(&collection, &missing), nullptr);
  EXPECT_EQ(cache.GetSlot(0), fifth);
  fifth->Release();
  for (PdfCMap* c : got) c->Release();
}

// Adobe's predefined CMaps against the CID columns of cid2code.txt: for a sample of CIDs, every code listed in
// a column (vertical-only codes, marked "v", aside) maps to that CID through the column's -H CMap.
struct Collection {
  const char* folder;
  const char* collection;
  std::vector<std::pair<std::string, std::string>> columns;  // cid2code column -> CMap name
};

TEST(PdfCMapAdobeTest, PredefinedCMapsReproduceCid2Code) {
  std::vector<Collection> collections = {
      {"Adobe-Japan1-7",
       "Adobe-Japan1",
       {{"H", "H"},
        {"RKSJ", "RKSJ-H"},
        {"EUC", "EUC-H"},
        {"90ms-RKSJ", "90ms-RKSJ-H"},
        {"UniJIS-UCS2", "UniJIS-UCS2-H"},
        {"UniJIS-UTF16", "UniJIS-UTF16-H"},
        {"UniJIS-UTF32", "UniJIS-UTF32-H"},
        {"UniJIS-UTF8", "UniJIS-UTF8-H"}}},
      {"Adobe-GB1-6", "Adobe-GB1", {{"GBK-EUC", "GBK-EUC-H"}, {"UniGB-UTF16", "UniGB-UTF16-H"}}},
      {"Adobe-CNS1-7", "Adobe-CNS1", {{"B5", "B5-H"}, {"UniCNS-UTF16", "UniCNS-UTF16-H"}}},
      {"Adobe-Korea1-2", "Adobe-Korea1", {{"KSCms-UHC", "KSCms-UHC-H"}, {"UniKS-UTF16", "UniKS-UTF16-H"}}},
  };
  std::string config;
  for (const Collection& c : collections) {
    config +=
        std::string("cmap-folder ") + c.collection + " " + fontstest::CMapResources() + "/" + c.folder + "/CMap\n";
  }
  ScopedSettings settings(config);
  for (const Collection& c : collections) {
    std::ifstream table(fontstest::CMapResources() + "/" + c.folder + "/cid2code.txt");
    ASSERT_TRUE(table.good()) << c.folder;
    std::string line;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    while (std::getline(table, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> cells;
      std::stringstream ss(line);
      std::string cell;
      while (std::getline(ss, cell, '\t')) cells.push_back(cell);
      if (header.empty()) {
        header = cells;
      } else {
        rows.push_back(cells);
      }
    }
    ByteString collection(c.collection);
    for (const auto& [column, cmapName] : c.columns) {
      size_t index = 0;
      while (index < header.size() && header[index] != column) ++index;
      ASSERT_LT(index, header.size()) << column;
      ByteString name(cmapName.c_str());
      CMapRef cmap(PdfGlobalSettings::Current()->AcquireCMap(&collection, &name));
      ASSERT_NE(cmap.get(), nullptr) << cmapName;
      int checked = 0;
      for (size_t r = 0; r < rows.size(); r += 37) {
        if (index >= rows[r].size() || rows[r][index] == "*") continue;
        uint32_t cid = static_cast<uint32_t>(std::stoul(rows[r][0]));
        std::stringstream codes(rows[r][index]);
        std::string code;
        while (std::getline(codes, code, ',')) {
          // Vertical-only codes, and supplementary characters that the UTF-16 columns give as scalar values.
          if (code.empty() || code.back() == 'v' || code.size() % 2 != 0) continue;
          std::vector<unsigned char> bytes;
          for (size_t k = 0; k + 1 < code.size(); k += 2) {
            bytes.push_back(static_cast<unsigned char>(std::stoul(code.substr(k, 2), nullptr, 16)));
          }
          Result got = Look(cmap.get(), bytes);
          EXPECT_EQ(got.cid, cid) << cmapName << " code " << code;
          EXPECT_EQ(got.used, static_cast<int32_t>(bytes.size())) << cmapName << " code " << code;
          ++checked;
        }
      }
      EXPECT_GT(checked, 20) << cmapName;
    }
  }
}

}  // namespace
