// Font location: embedded streams, files by name, the standard fonts' files, installed TrueType faces (of
// collections too), collection files of CID fonts and the substitutes chosen by the descriptor flags.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "engine/document/PdfDictionary.h"
#include "engine/fonts/PdfCidFont.h"
#include "engine/fonts/PdfFontLocation.h"
#include "tests/engine/fonts/PdfFontsTestSupport.h"

using fontstest::BuiltPdf;
using fontstest::ScopedSettings;
using fontstest::Str;
using fontstest::StreamObject;

namespace {

const char kCjkCollection[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const char kZenHei[] = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// The font of object 3 and its location.
struct Located {
  explicit Located(std::vector<std::string> bodies) : doc(std::move(bodies)) {
    font = doc.Font();
    location.reset(font->LocateFont(doc.Pdf().Xref(), 0));
  }
  fontstest::FontDocument doc;
  PdfFont* font;
  std::unique_ptr<PdfFontLocation> location;
};
Located* Locate(std::vector<std::string> bodies) { return new Located(std::move(bodies)); }

std::string FileName(const PdfFontLocation* location) {
  std::string path = Str(location->GetPath());
  return path.substr(path.rfind('/') + 1);
}

TEST(PdfFontLocationTest, SubstitutesFollowTheFlags) {
  ScopedSettings settings;
  struct Case {
    const char* flags;
    int32_t index;
    const char* file;
  } cases[] = {
      {"", 8, "NimbusRoman-Regular"},
      {"/FontDescriptor << /Flags 262209 >>", 3, "NimbusMonoPS-BoldItalic"},
      {"/FontDescriptor << /Flags 6 >>", 8, "NimbusRoman-Regular"},
      {"/FontDescriptor << /Flags 32 >>", 4, "NimbusSans-Regular"},
      // Weight and slant also come from the descriptor's FontWeight and from the name.
      {"/FontDescriptor << /Flags 32 /FontWeight 700 >>", 6, "NimbusSans-Bold"},
      {"/FontDescriptor << /Flags 32 /FontWeight 500 >>", 4, "NimbusSans-Regular"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Located> l(
        Locate({"<< /Subtype /Type1 /BaseFont /No-Such-Font-Anywhere " + std::string(c.flags) + " >>"}));
    ASSERT_NE(l->location, nullptr) << c.flags;
    EXPECT_EQ(l->location->GetLocationKind(), PdfFontLocationKind::kExternalFile);
    EXPECT_EQ(l->location->GetSubstituteIndex(), c.index);
    EXPECT_EQ(FileName(l->location.get()).substr(0, std::string(c.file).size()), c.file);
    EXPECT_TRUE(l->location->GetFontKind() == PdfFontKind::kType1 ||
                l->location->GetFontKind() == PdfFontKind::kType1COpenType);
  }
  const Case named[] = {
      {"Grotesk-Semibold", 6, "NimbusSans-Bold"},      {"Grotesk,Black", 6, "NimbusSans-Bold"},
      {"GROTESK-DEMI", 6, "NimbusSans-Bold"},          {"Grotesk-HeavyOblique", 7, "NimbusSans-BoldItalic"},
      {"Grotesk-Italic", 5, "NimbusSans-Italic"},      {"Grotesk-Medium", 4, "NimbusSans-Regular"},
  };
  for (const Case& c : named) {
    std::unique_ptr<Located> l(
        Locate({"<< /Subtype /TrueType /BaseFont /" + std::string(c.flags) + " /FontDescriptor << /Flags 32 >> >>"}));
    ASSERT_NE(l->location, nullptr) << c.flags;
    EXPECT_EQ(l->location->GetSubstituteIndex(), c.index) << c.flags;
    EXPECT_EQ(FileName(l->location.get()).substr(0, std::string(c.file).size()), c.file) << c.flags;
  }
  // A font without a name goes straight to the substitute.
  std::unique_ptr<Located> unnamed(Locate({"<< /Subtype /TrueType >>"}));
  ASSERT_NE(unnamed->location, nullptr);
  EXPECT_EQ(unnamed->location->GetSubstituteIndex(), 8);
}

TEST(PdfFontLocationTest, EmbeddedStandardAndNamedFiles) {
  ScopedSettings settings("font-file CjkName " + std::string(kCjkCollection) + "\n");
  std::unique_ptr<Located> embedded(
      Locate({"<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor << /FontFile2 4 0 R >> >>",
              StreamObject("", fontstest::FileText("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))}));
  ASSERT_NE(embedded->location, nullptr);
  EXPECT_EQ(embedded->location->GetLocationKind(), PdfFontLocationKind::kEmbedded);
  EXPECT_EQ(embedded->location->GetFontKind(), PdfFontKind::kTrueType);
  EXPECT_EQ(embedded->location->GetEmbeddedRef().num, 4);
  EXPECT_EQ(embedded->location->GetPath(), nullptr);
  // A font file reference to something that is not a stream: located as if not embedded.
  std::unique_ptr<Located> notStream(
      Locate({"<< /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor << /FontFile 4 0 R >> >>", "(not a stream)"}));
  ASSERT_NE(notStream->location, nullptr);
  EXPECT_EQ(notStream->location->GetLocationKind(), PdfFontLocationKind::kExternalFile);
  EXPECT_EQ(FileName(notStream->location.get()).substr(0, 18), "NimbusSans-Regular");
  EXPECT_EQ(notStream->location->GetSubstituteIndex(), -1);
  // The standard font's file through its alias.
  std::unique_ptr<Located> arial(Locate({"<< /Subtype /TrueType /BaseFont /Arial,Bold >>"}));
  ASSERT_NE(arial->location, nullptr);
  EXPECT_EQ(FileName(arial->location.get()).substr(0, 15), "NimbusSans-Bold");
  // A file found by name whose program is CID-keyed does not serve a simple font: location goes on.
  std::unique_ptr<Located> cjk(Locate({"<< /Subtype /TrueType /BaseFont /CjkName /FontDescriptor << /Flags 32 >> >>"}));
  ASSERT_NE(cjk->location, nullptr);
  EXPECT_EQ(cjk->location->GetSubstituteIndex(), 4);
  // ... but serves a CID font.
  std::unique_ptr<Located> cjkCid(
      Locate({"<< /Subtype /Type0 /BaseFont /CjkName /Encoding /Identity-H /DescendantFonts [<< "
              "/Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>] >>"}));
  ASSERT_NE(cjkCid->location, nullptr);
  EXPECT_EQ(cjkCid->location->GetFontKind(), PdfFontKind::kCidType0COpenType);
  EXPECT_EQ(Str(cjkCid->location->GetPath()), kCjkCollection);
  // External locations check the identified kind against the font.
  EXPECT_EQ(PdfFont::MakeExternalLocation(new ByteString("/no/such/file.pfb"), false), nullptr);
  std::unique_ptr<PdfFontLocation> t1(
      PdfFont::MakeExternalLocation(new ByteString("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"), false));
  ASSERT_NE(t1, nullptr);
  EXPECT_EQ(t1->GetFontKind(), PdfFontKind::kType1);
  EXPECT_EQ(
      PdfFont::MakeExternalLocation(new ByteString("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"), true),
      nullptr);
}

TEST(PdfFontLocationTest, InstalledCollectionFacesAndCollectionFiles) {
  ScopedSettings settings("collection-font-file Adobe-GB1 " + std::string(kZenHei) + "\n");
  std::unique_ptr<Located> simple(Locate({"<< /Subtype /TrueType /BaseFont /WenQuanYiZenHeiMono >>"}));
  ASSERT_NE(simple->location, nullptr);
  EXPECT_EQ(Str(simple->location->GetPath()), kZenHei);
  EXPECT_EQ(simple->location->GetFontKind(), PdfFontKind::kTrueType);
  EXPECT_EQ(simple->location->GetFontIndex(), 0);  // simple fonts use face 0
  std::string cidFont =
      "<< /Subtype /Type0 /BaseFont /NAME /Encoding /Identity-H /DescendantFonts [<< /Subtype "
      "/CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) >> >>] >>";
  std::unique_ptr<Located> cid(Locate({std::string(cidFont).replace(cidFont.find("NAME"), 4, "WenQuanYiZenHeiMono")}));
  ASSERT_NE(cid->location, nullptr);
  EXPECT_EQ(cid->location->GetFontKind(), PdfFontKind::kCidType2);
  EXPECT_EQ(cid->location->GetFontIndex(), 1);
  // An unknown CID font falls back to its collection's file, and to nothing without one.
  std::unique_ptr<Located> collection(Locate({std::string(cidFont).replace(cidFont.find("NAME"), 4, "Unknown-Font")}));
  ASSERT_NE(collection->location, nullptr);
  EXPECT_EQ(Str(collection->location->GetPath()), kZenHei);
  EXPECT_EQ(collection->location->GetFontKind(), PdfFontKind::kCidType2);
}

// CID fonts without a program of their own or a configured collection file: the installed CJK fallback for the
// CJK collections, else an installed TrueType face of the substitute's family and style, whose glyphs the
// raster device reaches through the font's Unicode text.
TEST(PdfFontLocationTest, CidFontsWithoutAFileGetAnInstalledSubstitute) {
  ScopedSettings settings;
  const std::string toUnicodeLatin = StreamObject(
      "", "1 begincodespacerange <0000> <FFFF> endcodespacerange 2 beginbfchar <0001> <0041> <0002> <0042> "
          "endbfchar");
  const std::string toUnicodeCjk = StreamObject(
      "", "1 begincodespacerange <0000> <FFFF> endcodespacerange 2 beginbfchar <0001> <65E5> <0002> <672C> "
          "endbfchar");
  struct Case {
    const char* name;
    const char* ordering;
    const char* flags;
    bool cjkText;
    const char* file;
  } cases[] = {
      {"Unknown-Font", "Korea1", "32", false, "DroidSansFallbackFull.ttf"},  // the installed collection default
      {"Unknown-Font", "Identity", "32", false, "LiberationSans-Regular.ttf"},
      {"Unknown-Font-Bold", "Identity", "32", false, "LiberationSans-Bold.ttf"},
      {"Unknown-Font", "Identity", "34", false, "LiberationSerif-Regular.ttf"},
      {"Unknown-Font", "Identity", "33", false, "LiberationMono-Regular.ttf"},
      {"Unknown-Font", "Identity", "32", true, "DroidSansFallbackFull.ttf"},
  };
  for (const Case& c : cases) {
    const std::string font = "<< /Subtype /Type0 /BaseFont /" + std::string(c.name) +
                             " /Encoding /Identity-H /ToUnicode 4 0 R /DescendantFonts [<< /Subtype /CIDFontType2 "
                             "/CIDSystemInfo << /Registry (Adobe) /Ordering (" + c.ordering +
                             ") >> /FontDescriptor << /Flags " + c.flags + " >> >>] >>";
    std::unique_ptr<Located> l(Locate({font, c.cjkText ? toUnicodeCjk : toUnicodeLatin}));
    ASSERT_TRUE(l->font->IsOk()) << c.name << " " << c.ordering;
    ASSERT_NE(l->location, nullptr) << c.name << " " << c.ordering;
    EXPECT_EQ(l->location->GetFontKind(), PdfFontKind::kCidType2);
    EXPECT_EQ(FileName(l->location.get()), c.file) << c.name << " " << c.ordering << " " << c.flags;
  }
}

}  // namespace
