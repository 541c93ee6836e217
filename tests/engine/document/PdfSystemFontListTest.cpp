// System font records: entry names of the installed-font list become family names with style flags, and font
// names as documents write them find the right record, with the bold and italic fallbacks.
#include "engine/document/PdfSystemFontList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string Str(const ByteString* s) { return std::string(s->GetData(), static_cast<size_t>(s->GetLength())); }

// A list of hand-made records; each record's path names its family and style so results are easy to read.
std::unique_ptr<PdfSystemFontList> MakeList(std::initializer_list<const char*> entries) {
  std::unique_ptr<PdfSystemFontList> list(new PdfSystemFontList());
  int32_t n = 0;
  for (const char* entry : entries) list->Append(PdfSystemFontList::MakeFontInfo(entry, n++, entry));
  return list;
}

std::string FindPath(const PdfSystemFontList* list, const char* fontName) {
  ByteString name(fontName);
  const PdfSystemFontInfo* info = list->Find(&name);
  return info ? Str(info->GetPath()) : std::string("(none)");
}

}  // namespace

TEST(PdfSystemFontListTest, MakeFontInfoTakesTheStyleFromTheEntryName) {
  struct Case {
    const char* entry;
    const char* name;
    bool bold;
    bool italic;
  } cases[] = {
      {"Arial (TrueType)", "Arial", false, false},
      {"Arial Bold Italic (TrueType)", "Arial", true, true},
      {"Arial Italic (TrueType)", "Arial", false, true},
      {"Times New Roman Bold (TrueType)", "TimesNewRoman", true, false},
      {"Liberation Sans Regular (TrueType)", "LiberationSans", false, false},
      {"Lucida Sans-Unicode, Demo (TrueType)", "LucidaSansUnicodeDemo", false, false},
      // Italic is only recognised after the bold word, as the entries are written.
      {"Arial Italic Bold (TrueType)", "ArialItalic", true, false},
      // Each suffix needs more characters than itself in front of it.
      {" Bold (TrueType)", "Bold", false, false},
      {" Regular (TrueType)", "Regular", false, false},
      {"X Regular (TrueType)", "X", false, false},
      {"Courier New", "CourierNew", false, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<PdfSystemFontInfo> info = PdfSystemFontList::MakeFontInfo(c.entry, 0, "/f/a.ttf");
    EXPECT_EQ(Str(info->GetName()), c.name) << c.entry;
    EXPECT_EQ(info->IsBold(), c.bold) << c.entry;
    EXPECT_EQ(info->IsItalic(), c.italic) << c.entry;
  }
}

TEST(PdfSystemFontListTest, MakeFontInfoTellsCollectionsByTheirExtension) {
  struct Case {
    const char* path;
    int32_t kind;
  } cases[] = {
      {"/f/a.ttf", kSystemFontTrueType},    {"/f/a.TTC", kSystemFontTrueTypeCollection},
      {"/f/a.ttc", kSystemFontTrueTypeCollection}, {"ttc", kSystemFontTrueType},
      {"/f/attc", kSystemFontTrueType},
  };
  for (const Case& c : cases) {
    std::unique_ptr<PdfSystemFontInfo> info = PdfSystemFontList::MakeFontInfo("Face (TrueType)", 3, c.path);
    EXPECT_EQ(info->GetKind(), c.kind) << c.path;
    EXPECT_EQ(info->GetFontNumber(), 3);
    EXPECT_EQ(Str(info->GetPath()), c.path);
  }
}

TEST(PdfSystemFontListTest, FindStripsStyleSuffixesAndFallsBackToPlainerFaces) {
  std::unique_ptr<PdfSystemFontList> list =
      MakeList({"Arial (TrueType)", "Arial Bold (TrueType)", "Arial Italic (TrueType)",
                "Arial Bold Italic (TrueType)", "Times New Roman (TrueType)", "Times New Roman Italic (TrueType)",
                "Verdana (TrueType)", "Courier New Bold (TrueType)"});
  struct Case {
    const char* fontName;
    const char* found;
  } cases[] = {
      {"Arial", "Arial (TrueType)"},
      {"ArialMT", "Arial (TrueType)"},
      {"Arial,Bold", "Arial Bold (TrueType)"},
      {"Arial-BoldMT", "Arial Bold (TrueType)"},
      {"Arial,BoldItalic", "Arial Bold Italic (TrueType)"},
      {"Arial-ItalicMT", "Arial Italic (TrueType)"},
      {"Arial,Regular", "Arial (TrueType)"},
      {"arial,bold", "(none)"},  // suffixes are compared with their case
      {"ARIAL", "Arial (TrueType)"},
      {"TimesNewRomanPSMT", "Times New Roman (TrueType)"},
      // No bold face: the bold name drops its boldness and keeps the italic.
      {"TimesNewRomanPS-BoldItalicMT", "Times New Roman Italic (TrueType)"},
      {"TimesNewRoman,Bold", "Times New Roman (TrueType)"},
      // Neither bold italic nor italic: the plain face.
      {"Verdana-BoldItalic", "Verdana (TrueType)"},
      {"Verdana-Italic", "Verdana (TrueType)"},
      // Only a bold face: a plain request finds nothing.
      {"CourierNew", "(none)"},
      {"CourierNewPS-BoldMT", "Courier New Bold (TrueType)"},
      {"Tahoma", "(none)"},
      {"", "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(FindPath(list.get(), c.fontName), c.found) << c.fontName;
}

TEST(PdfSystemFontListTest, FindTakesTheFirstMatchingRecord) {
  std::unique_ptr<PdfSystemFontList> list = MakeList({"Face (TrueType)", "Face Regular (TrueType)"});
  EXPECT_EQ(FindPath(list.get(), "Face"), "Face (TrueType)");
}

TEST(PdfSystemFontListTest, ScanListsInstalledFacesForLookup) {
  PdfSystemFontList list;
  list.ScanInstalledFonts();
  ASSERT_GT(list.GetCount(), 0);
  int32_t first = list.GetCount();
  list.ScanInstalledFonts();  // a second scan replaces the records
  EXPECT_EQ(list.GetCount(), first);

  EXPECT_EQ(FindPath(&list, "LiberationSans-Bold"),
            "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf");
  EXPECT_EQ(FindPath(&list, "LiberationSerif,BoldItalic"),
            "/usr/share/fonts/truetype/liberation2/LiberationSerif-BoldItalic.ttf");
  EXPECT_EQ(FindPath(&list, "DejaVuSansCondensed-Bold"),
            "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf");
}
