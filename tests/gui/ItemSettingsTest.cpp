// Item settings: defaults from Settings.ini, the colour choices, the converter options an item sets and the page
// lists of the page selections.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "convert/ConverterTypes.h"
#include "gui/FileListRows.h"
#include "gui/ItemSettings.h"
#include "gui/SettingsFile.h"
#include "gui/SettingsRules.h"
#include "support/TestSupport.h"

namespace {

using Options = std::vector<std::pair<int32_t, int32_t>>;

TEST(ItemSettingsTest, DefaultsFromAnEmptyFileConvertToTif) {
  testsupport::ScratchDir dir;
  const SettingsFile file(dir.File("Settings.ini"));
  const ItemSettings item = LoadItemDefaults(file, true);
  EXPECT_EQ(item, ItemSettings{});
  // Neither a resize pair nor a rotation pair appears because the defaults leave the custom-size
  // switch off and rotation at 0. TIF is not JPG, so the quality of 75 comes from the default
  // tif_pos. The pairs are compared as an ordered vector, so their order is part of the contract.
  EXPECT_EQ(ItemOptions(item), (Options{{kOptionDpiX, 120},
                                        {kOptionDpiY, 120},
                                        {kOptionColorDepth, 24},
                                        {kOptionCompression, 2},
                                        {kOptionFormat, kFormatTif},
                                        {kOptionQuality, 75}}));
}

TEST(ItemSettingsTest, LoadsEveryItemKeyAndLeavesCmykToTheHotFolder) {
  testsupport::ScratchDir dir;
  const std::string path = dir.File("Settings.ini");
  // Every key the loader reads is set to a non-default value so that each field can be checked.
  // That includes cmyk=1, which the second argument of LoadItemDefaults can discard.
  const std::string text =
      "[Settings]\npassword=pw\nselPages=5\npagecustom=1,3\nsizecustom=1\nsizetype=Letter\nwidth=612\nheight=792\n"
      "xdpi=300\nydpi=150\nrotate=90\nrename=1\npattern=$F###\ncounter=7\ntype=2\ncolor=1\n"
      "scolor=256 grayscale (8bits)\ncompression=0\nmultpage=1\njpg_pos=40\ntif_pos=90\ncmyk=1\n";
  testsupport::WriteFileBytes(path, text.data(), text.size());
  const SettingsFile file(path);
  const ItemSettings item = LoadItemDefaults(file, true);
  EXPECT_EQ(item.password, "pw");
  EXPECT_EQ(item.selPages, 5);
  EXPECT_EQ(item.pagecustom, "1,3");
  EXPECT_EQ(item.sizetype, "Letter");
  EXPECT_EQ(item.width, 612);
  EXPECT_EQ(item.ydpi, 150);
  EXPECT_EQ(item.rotate, 90);
  EXPECT_EQ(item.pattern, "$F###");
  EXPECT_EQ(item.counter, 7);
  EXPECT_EQ(item.type, 2);
  EXPECT_EQ(item.cmyk, 1);
  // The same file loaded with false yields cmyk 0, so the flag alone decides whether cmyk survives
  // loading.
  EXPECT_EQ(LoadItemDefaults(file, false).cmyk, 0);
  // Type 2 maps to kFormatJpg and takes jpg_pos (40) rather than tif_pos (90). The "256 grayscale
  // (8bits)" choice adds a grayscale pair and depth 8. sizecustom=1 puts the resize pairs first.
  EXPECT_EQ(ItemOptions(item), (Options{{kOptionResizeWidth, 612},
                                        {kOptionResizeHeight, 792},
                                        {kOptionDpiX, 300},
                                        {kOptionDpiY, 150},
                                        {kOptionRotation, 90},
                                        {kOptionGrayscale, 1},
                                        {kOptionColorDepth, 8},
                                        {kOptionCompression, 0},
                                        {kOptionFormat, kFormatJpg},
                                        {kOptionQuality, 40}}));
}

// Matching ignores case, as "256 GRAYSCALE (8BITS)" shows. Unknown or empty text falls back to
// 24-bit colour without grayscale.
TEST(ItemSettingsTest, ColourChoicesGiveDepthAndGrayscale) {
  struct Case {
    const char* text;
    int32_t depth;
    bool gray;
  };
  const Case cases[] = {
      {"High Color (24bits)", 24, false},   {"256 Colorized (8bits)", 8, false}, {"256 GRAYSCALE (8BITS)", 8, true},
      {"16 Colorized (4bits)", 4, false},   {"16 grayscale (4bits)", 4, true},   {"2 black/white (1bits)", 1, false},
      {"something else", 24, false},        {"", 24, false},
  };
  for (const Case& c : cases) {
    const ColorChoice choice = ColorChoiceOf(c.text);
    EXPECT_EQ(choice.depth, c.depth) << c.text;
    EXPECT_EQ(choice.grayscale, c.gray) << c.text;
  }
}

TEST(ItemSettingsTest, OptionsFollowTypeSizeAndRotation) {
  struct Case {
    int32_t type;
    int32_t sizecustom;
    int32_t rotate;
    Options expected;
  };
  // The raw keys follow the order DpiX=7, DpiY=8, ColorDepth=6, Compression=10, Format=5,
  // Quality=9 from the first test. The format value is the type plus one, so type 2 gives 3 and
  // type 51 gives 52. Rotation (15) sits after the DPI pairs, and resize (13, 14) comes first.
  const Case cases[] = {
      // JPG takes the JPEG quality, every other type the other one.
      {2, 0, 0, {{7, 120}, {8, 120}, {6, 24}, {10, 2}, {5, 3}, {9, 40}}},
      {3, 0, 0, {{7, 120}, {8, 120}, {6, 24}, {10, 2}, {5, 4}, {9, 90}}},
      // No size without the custom-size switch, no rotation at 0.
      {5, 0, 270, {{7, 120}, {8, 120}, {15, 270}, {6, 24}, {10, 2}, {5, 6}, {9, 90}}},
      {51, 1, 0, {{13, 800}, {14, 600}, {7, 120}, {8, 120}, {6, 24}, {10, 2}, {5, 52}, {9, 90}}},
  };
  for (const Case& c : cases) {
    ItemSettings item;
    item.type = c.type;
    item.sizecustom = c.sizecustom;
    item.width = 800;
    item.height = 600;
    item.rotate = c.rotate;
    item.jpg_pos = 40;
    item.tif_pos = 90;
    EXPECT_EQ(ItemOptions(item), c.expected) << "type " << c.type;
  }
}

// Selections 0 to 4 mean all, even, odd, first and last pages. Selection 5 parses the custom text:
// "1,3,5-7" of 10 gives 1,3,5,6,7, and duplicates such as "2,2" are kept. Unparsable or empty
// text, a page count of zero or less, and an unknown selection all give an empty list.
TEST(ItemSettingsTest, PageSelectionsBuildTheirPageLists) {
  struct Case {
    int32_t selection;
    const char* custom;
    int32_t count;
    std::vector<int32_t> pages;
  };
  const Case cases[] = {
      {0, "", 3, {1, 2, 3}},         {1, "", 7, {2, 4, 6}},      {2, "", 7, {1, 3, 5, 7}},
      {3, "", 7, {1}},               {4, "", 7, {7}},            {5, "1,3,5-7", 10, {1, 3, 5, 6, 7}},
      {5, "2,2", 3, {2, 2}},         {5, "x", 3, {}},            {5, "", 3, {}},
      {0, "", 0, {}},                {4, "", -4, {}},            {9, "", 3, {}},
  };
  for (const Case& c : cases) {
    ItemSettings item;
    item.selPages = c.selection;
    item.pagecustom = c.custom;
    EXPECT_EQ(BuildPageList(item, c.count), c.pages) << c.selection << " " << c.custom << " of " << c.count;
  }
}

TEST(ItemSettingsTest, TypeNamesAndExtensions) {
  // Type names run from 0 to 51, and any index past the last one gives an empty string rather than
  // failing.
  EXPECT_STREQ(OutputTypeName(0), "BMP");
  EXPECT_STREQ(OutputTypeName(37), "VICA");
  EXPECT_STREQ(OutputTypeName(51), "AVS");
  EXPECT_STREQ(OutputTypeName(52), "");
  EXPECT_EQ(OutputTypeExtension(5), ".tif");
  EXPECT_EQ(OutputTypeExtension(10), ".jp2");
  EXPECT_EQ(AllPaperSizes().size(), 12u);
}

}  // namespace

namespace {

// The path does not exist, so the preview works from the settings and the given page count alone.
// Names count the files written, not page numbers: odd pages of 7 are 1,3,5,7, yet they preview as
// doc0001~doc0004. With rename on, the counter starts at 0.
TEST(FileListRowsTest, PreviewsTheOutputNames) {
  struct Case {
    int32_t pages;
    int32_t selection;
    int32_t rename;
    int32_t type;
    int32_t multpage;
    const char* custom;
    const char* expected;
  };
  // No pages selected, as with even pages of a one-page file, bad custom text or a count of 0 or
  // -4, gives an empty preview. Multipage yields the single name "doc.tif" only for TIF and is
  // ignored for PNG.
  const Case cases[] = {
      {10, 0, 1, 5, 0, "", "doc0000~doc0009.tif"},
      {10, 0, 0, 5, 0, "", "doc0001~doc0010.tif"},
      {7, 2, 0, 5, 0, "", "doc0001~doc0004.tif"},
      {1, 0, 0, 3, 0, "", "doc0001~doc0001.png"},
      {1, 1, 0, 3, 0, "", ""},
      {3, 5, 0, 3, 0, "2", "doc0001.png"},
      {3, 5, 0, 3, 0, "1,1,2", "doc0001~doc0003.png"},
      {3, 5, 0, 3, 0, "bad", ""},
      {9, 4, 0, 10, 0, "", "doc0001.jp2"},
      {9, 3, 1, 10, 0, "", "doc0000.jp2"},
      {9, 0, 0, 5, 1, "", "doc.tif"},
      {9, 0, 0, 3, 1, "", "doc0001~doc0009.png"},
      {0, 0, 0, 3, 0, "", ""},
      {-4, 0, 0, 3, 0, "", ""},
  };
  for (const Case& c : cases) {
    ConversionItem item;
    item.path = "/no/such/doc.pdf";
    item.pageCount = c.pages;
    item.settings.selPages = c.selection;
    item.settings.rename = c.rename;
    item.settings.type = c.type;
    item.settings.multpage = c.multpage;
    item.settings.pagecustom = c.custom;
    EXPECT_EQ(PreviewOutputName(item), c.expected) << c.pages << " pages, selection " << c.selection;
  }
  // A name pattern that ends in the type's extension keeps it, as the converter does: the names written.
  struct PatternCase {
    const char* pattern;
    const char* all;    // ten pages
    const char* first;  // the first page only
  };
  // The extension check ignores case, so ".PNG" is kept. Any other suffix, such as ".jpg", has
  // ".png" appended. The dot inside "v1.2-##" is not read as an extension, and the # run sets the
  // digit count.
  const PatternCase patterns[] = {
      {"page####.png", "page0000~page0009.png", "page0000.png"},
      {"page####.PNG", "page0000~page0009.PNG", "page0000.PNG"},
      {"page####.jpg", "page0000.jpg~page0009.jpg.png", "page0000.jpg.png"},
      {"v1.2-##", "v1.2-00~v1.2-09.png", "v1.2-00.png"},
  };
  for (const PatternCase& c : patterns) {
    ConversionItem item;
    item.path = "/no/such/doc.pdf";
    item.pageCount = 10;
    item.settings.rename = 1;
    item.settings.pattern = c.pattern;
    item.settings.type = 3;
    EXPECT_EQ(PreviewOutputName(item), c.all) << c.pattern;
    // Selection 3 keeps only the first page, so the range collapses to one name.
    item.settings.selPages = 3;
    EXPECT_EQ(PreviewOutputName(item), c.first) << c.pattern;
  }
  ItemSettings custom;
  custom.selPages = 5;
  custom.pagecustom = "1,3";
  // RangeText shows the custom text only for selection 5 and "All Pages" for the default
  // selection. PageCountText turns the restricted code -4 into words and shows other counts as
  // numbers.
  EXPECT_EQ(RangeText(custom), "1,3");
  EXPECT_EQ(RangeText(ItemSettings{}), "All Pages");
  EXPECT_EQ(PageCountText(-4), "Restricted");
  EXPECT_EQ(PageCountText(12), "12");
}

// This test reads files from the shared corpus. A positive result is the page count: the locked
// file gives 1 page with the correct password and -4 with the wrong one. A file that is not a PDF
// gives -3, and a missing file gives -2.
TEST(FileListRowsTest, ProbesPageCountsWithThePassword) {
  const std::string folder = testsupport::SharedDir() + "/corpus/sample-files/";
  EXPECT_EQ(ProbeWithPassword(folder + "004-pdflatex-4-pages/pdflatex-4-pages.pdf", ""), 4);
  const std::string locked = folder + "005-libreoffice-writer-password/libreoffice-writer-password.pdf";
  EXPECT_EQ(ProbeWithPassword(locked, "wrong"), -4);
  EXPECT_EQ(ProbeWithPassword(locked, "openpassword"), 1);
  EXPECT_EQ(ProbeWithPassword(folder + "LICENSE", ""), -3);
  EXPECT_EQ(ProbeWithPassword(folder + "missing.pdf", ""), -2);
}

}  // namespace

namespace {

// Each rule lists the colour and compression indices a type offers, in display order rather than
// sorted, as type 35's {0, 6, 5} shows. An empty colour list means the list is hidden.
TEST(SettingsRulesTest, TypesOfferTheirColoursAndCompressions) {
  EXPECT_EQ(RuleForType(5).colors, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(RuleForType(5).multipage);
  EXPECT_TRUE(RuleForType(5).compressionQuality);
  EXPECT_EQ(RuleForType(2).colors, (std::vector<int32_t>{0, 2}));
  EXPECT_TRUE(RuleForType(2).jpegQuality);
  EXPECT_TRUE(RuleForType(2).compressions.empty());
  EXPECT_TRUE(RuleForType(9).colors.empty()) << "WMF hides the colour list";
  EXPECT_TRUE(RuleForType(19).colors.empty());
  EXPECT_EQ(RuleForType(1).colors, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(RuleForType(35).compressions, (std::vector<int32_t>{0, 6, 5}));
  EXPECT_EQ(RuleForType(12).colors, (std::vector<int32_t>{2}));
  EXPECT_EQ(RuleForType(0).colors.size(), 6u);
  EXPECT_TRUE(RuleForType(0).compressions.empty());
}

// RuleForColor picks the default compression and the enabled compressions for one colour of one
// type. The enabled lists keep their own order, and PNG (type 3) with colour 0 has no default,
// giving -1.
TEST(SettingsRulesTest, ColoursChooseTheDefaultCompression) {
  struct Case {
    int32_t type;
    int32_t color;
    int32_t compression;
    std::vector<int32_t> enabled;
  };
  const Case cases[] = {
      {5, 5, 4, {0, 1, 6, 5, 4}}, {5, 0, 2, {0, 1, 3, 2}}, {5, 3, 1, {0, 1, 3}}, {1, 2, 1, {0, 1, 6}},
      {16, 1, 7, {0, 1, 7}},      {30, 5, 0, {0, 1, 6, 7, 5}}, {35, 5, 0, {0, 1, 6, 5}}, {39, 2, 2, {0, 1, 7, 6, 2}},
      {44, 3, 6, {0, 1, 6}},      {3, 0, -1, {0, 1}},
  };
  for (const Case& c : cases) {
    const ColorRule r = RuleForColor(c.type, c.color);
    EXPECT_EQ(r.defaultCompression, c.compression) << c.type << "/" << c.color;
    EXPECT_EQ(r.enabled, c.enabled) << c.type << "/" << c.color;
  }
}

TEST(ItemSettingsTest, TypeListNamesEveryFormatInOrderAndOnlyTifTakesMultiplePages) {
  const std::string expected =
      "BMP GIF JPG PNG ICO TIF TGA PCX WBMP WMF JP2 JPC PGX PNM RAS JBG MNG SKA DCX EMF PSD FITS XPM XBM VIFF PCL PS "
      "EPS PS2 EPS2 PS3 EPS3 PDB ART JNG PALM SGI VICA SUN PTIF PPM PGM PBM PAM PICT PCD EPSF MAT FAX DPX DIB AVS";
  std::string listed;
  for (int32_t type = 0; type < kOutputTypeCount; ++type) {
    // A space goes before every name except the first, so the result matches the single-spaced
    // expected string.
    if (type) listed += ' ';
    listed += OutputTypeName(type);
    // Across the whole range, TIF is the one type that reports multipage support.
    EXPECT_EQ(OutputTypeMultipage(type), type == kTypeTif) << type;
  }
  EXPECT_EQ(listed, expected);
  // Indices just outside the table on both sides report false instead of reading past it.
  EXPECT_FALSE(OutputTypeMultipage(-1));
  EXPECT_FALSE(OutputTypeMultipage(kOutputTypeCount));
}

}  // namespace
