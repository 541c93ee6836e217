// The engine settings object: defaults, the glyph-name tables, the standard fonts found in Debian's URW
// base-35 files, installed-font lookup, file lookups in configured folders, and the process-wide user count.
#include "engine/document/PdfGlobalSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/fonts/PdfToUnicodeMap.h"
#include "platform/SystemFonts.h"
#include "tests/support/TestSupport.h"

using testsupport::ScopedEnv;

namespace {

// Copies exactly GetLength bytes, so embedded NUL bytes are kept and no terminator is needed. The
// pointer must not be null.
std::string Str(const ByteString* s) { return std::string(s->GetData(), static_cast<size_t>(s->GetLength())); }
// Turns a null result into "(none)" before it reaches the raw-pointer overload.
std::string Str(const std::unique_ptr<ByteString>& s) { return s ? Str(s.get()) : std::string("(none)"); }

void WriteText(const std::string& path, const std::string& text) {
  testsupport::WriteFileBytes(path, text.data(), text.size());
}

// stat with S_ISREG means that a folder or a missing path both count as absent.
bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Sets an environment variable for one scope and puts the old value back.
// A settings object read from the given settings-file text.
std::unique_ptr<PdfGlobalSettings> FromText(const testsupport::ScratchDir& dir, const std::string& text) {
  // Always uses the same file name, so a second call in one test replaces the text of the first.
  std::string path = dir.File("settings.conf");
  WriteText(path, text);
  return std::unique_ptr<PdfGlobalSettings>(new PdfGlobalSettings(path.c_str()));
}

// Reads the stream to its end and closes it, so the caller must not close it again. A null stream
// gives "(none)", the marker for a file that did not open.
std::string ReadAll(FILE* f) {
  std::string text;
  if (f == nullptr) return "(none)";
  int c;
  while ((c = std::fgetc(f)) != EOF) text.push_back(static_cast<char>(c));
  std::fclose(f);
  return text;
}

// The fixed folder of URW Type 1 files, with its trailing slash, which the path checks below use
// as a prefix.
const char kUrwType1[] = "/usr/share/fonts/type1/urw-base35/";

}  // namespace

// HOME points at an empty scratch folder, so no home settings file exists, and the empty name
// leaves every value at its default.
TEST(PdfGlobalSettingsTest, WithoutASettingsFileEveryMemberHasItsDefault) {
  testsupport::ScratchDir home;
  ScopedEnv env("HOME", home.path().c_str());
  PdfGlobalSettings settings("");
  EXPECT_TRUE(settings.IsFontEngineEnabled());
  EXPECT_FALSE(settings.IsHintingDisabled());
  EXPECT_TRUE(settings.IsGlyphAntialiasEnabled());
  EXPECT_TRUE(settings.IsVectorAntialiasEnabled());
  EXPECT_TRUE(settings.IsStrokeAdjustEnabled());
  EXPECT_EQ(settings.GetHalftoneType(), kHalftoneAutomatic);
  EXPECT_EQ(settings.GetHalftoneSize(), -1);
  EXPECT_EQ(settings.GetHalftoneDotRadius(), -1);
  EXPECT_EQ(settings.GetHalftoneGamma(), 1.0);
  EXPECT_EQ(settings.GetHalftoneBlackThreshold(), 0.0);
  EXPECT_EQ(settings.GetHalftoneWhiteThreshold(), 1.0);
  EXPECT_EQ(settings.GetMinimumStrokeWidth(), 0.0);
  EXPECT_TRUE(settings.IsAnnotationDrawingEnabled());
  EXPECT_TRUE(settings.IsNumericGlyphNameMappingEnabled());
  EXPECT_FALSE(settings.IsUnmappedCodeIdentityEnabled());
  EXPECT_FALSE(settings.IsOperatorTraceEnabled());

  ByteString helvetica("Helvetica");
  EXPECT_EQ(settings.LocateFontFile(&helvetica), nullptr);  // standard fonts come with SetupBaseFonts
  ByteString japan("Adobe-Japan1");
  EXPECT_EQ(settings.OpenCMapFile(&japan, &helvetica), nullptr);
  EXPECT_EQ(settings.OpenToUnicodeFile(&helvetica), nullptr);
  // CJK data come from the installed packages (ghostscript's CMaps, fonts-droid-fallback).
  std::unique_ptr<ByteString> font = settings.LocateCollectionFontFile(&japan);
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(font->GetData(), "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf");
  // No collection-to-unicode file is configured, so this lookup is null even though the maps below
  // still come from the installed CMaps.
  EXPECT_EQ(settings.GetCollectionUnicodeFile(&japan), nullptr);
  ByteString rksj("90ms-RKSJ-H");
  // The CMap opens from installed data with no cmap-folder configured. The caller owns the stream
  // and closes it.
  FILE* cmap = settings.OpenCMapFile(&japan, &rksj);
  EXPECT_NE(cmap, nullptr);
  if (cmap) std::fclose(cmap);
  // Without a configured file each collection's CID-to-Unicode table comes from its UCS2 CMap.
  struct Cid {
    const char* collection;
    uint32_t cid;
    uint32_t unicode;
  } cids[] = {
      // 0x1DD9 maps to a surrogate pair, one character beyond the BMP.
      {"Adobe-Japan1", 34, 0x41},  {"Adobe-Japan1", 1125, 0x4E9C}, {"Adobe-Japan1", 0x1DD9, 0x28CDD},
      {"Adobe-GB1", 940, 0x554A},  {"Adobe-CNS1", 595, 0x4E00},    {"Adobe-Korea1", 1086, 0xAC00},
  };
  // Each row acquires a map, checks one mapped CID and CID 0, then releases it. Lookup returns how
  // many values it wrote; the 0x1DD9 row shows that a surrogate pair comes back as one code point.
  for (const Cid& c : cids) {
    ByteString collection(c.collection);
    PdfToUnicodeMap* map = settings.AcquireCollectionUnicodeMap(&collection);
    ASSERT_NE(map, nullptr) << c.collection;
    EXPECT_TRUE(map->Matches(&collection));
    uint32_t value = 0;
    EXPECT_EQ(map->Lookup(c.cid, &value, 1), 1) << c.collection << " CID " << c.cid;
    EXPECT_EQ(value, c.unicode) << c.collection << " CID " << c.cid;
    EXPECT_EQ(map->Lookup(0, &value, 1), 0) << c.collection;  // CID 0 shows no character
    // Release balances the acquire, and the map is not used after this line.
    map->Release();
  }
  EXPECT_EQ(settings.FindFontUnicodeRemapFile(&helvetica), nullptr);
  // Both outputs start at -1, so a call that skipped them would leave a visible value. Here only
  // the null return is checked.
  int32_t kind = -1;
  int32_t number = -1;
  EXPECT_EQ(settings.LocateSystemFont(&helvetica, &kind, &number), nullptr);
  // The system-font list stays empty until SetupBaseFonts runs.
  EXPECT_EQ(settings.GetSystemFonts()->GetCount(), 0);
}

TEST(PdfGlobalSettingsTest, HomeSettingsFileIsReadWhenNoNameIsGiven) {
  testsupport::ScratchDir home;
  ScopedEnv env("HOME", home.path().c_str());
  // This name in HOME is read because the empty name opens no file.
  WriteText(home.File(".vellumor-engine.conf"), "screen-size 9\n");
  PdfGlobalSettings fromHome("");
  EXPECT_EQ(fromHome.GetHalftoneSize(), 9);
  // A given name that opens wins over the home file; one that does not open falls back to it.
  WriteText(home.File("given.conf"), "screen-size 4\n");
  PdfGlobalSettings given(home.File("given.conf").c_str());
  EXPECT_EQ(given.GetHalftoneSize(), 4);
  PdfGlobalSettings missing(home.File("missing.conf").c_str());
  EXPECT_EQ(missing.GetHalftoneSize(), 9);
}

TEST(PdfGlobalSettingsTest, GlyphNameLookups) {
  testsupport::ScratchDir home;
  ScopedEnv env("HOME", home.path().c_str());
  PdfGlobalSettings settings("");
  struct Case {
    const char* name;
    int32_t unicode;
    int32_t macRoman;
  } cases[] = {
      // controlSTX carries the glyph list's own value.
      {"A", 0x41, 65},          {"space", 0x20, 32},       {"Adieresis", 0xC4, 128},
      {"caron", 0x2C7, 255},    {"Euro", 0x20AC, 0},       {"controlSTX", 0x0001, 0},
      {"wonmonospace", 0xFFE6, 0}, {"notequal", 0x2260, 173}, {"no-such-glyph", 0, 0},
      {"", 0, 0},
  };
  // Each name is checked in both tables. A MacRoman code of 0 means the name has no code there,
  // the same result as an unknown or empty name.
  for (const Case& c : cases) {
    EXPECT_EQ(settings.LookupGlyphUnicode(c.name), c.unicode) << c.name;
    EXPECT_EQ(settings.LookupMacRomanCode(c.name), c.macRoman) << c.name;
  }
}

TEST(PdfGlobalSettingsTest, TheFourteenStandardFontsResolveToUrwFiles) {
  testsupport::ScratchDir home;
  ScopedEnv env("HOME", home.path().c_str());
  // Unsets the standard-fonts variable, so no extra folder is searched and every result must come
  // from the fixed URW folder.
  ScopedEnv fonts(platform::kStandardFontsDirVariable, nullptr);
  PdfGlobalSettings settings("");
  // A null folder means that no given folder is searched first.
  settings.SetupBaseFonts(nullptr);
  const char* names[] = {"Courier",          "Courier-Bold",   "Courier-BoldOblique",   "Courier-Oblique",
                         "Helvetica",        "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
                         "Symbol",           "Times-Bold",     "Times-BoldItalic",      "Times-Italic",
                         "Times-Roman",      "ZapfDingbats"};
  // StandardFontName accepts only indices 0 to 13; both neighbours outside that range return null.
  EXPECT_EQ(PdfGlobalSettings::StandardFontName(-1), nullptr);
  EXPECT_EQ(PdfGlobalSettings::StandardFontName(14), nullptr);
  // The names are listed in index order, so each index must return the name at the same position.
  for (int32_t i = 0; i < PdfGlobalSettings::kStandardFontCount; ++i) {
    const char* name = names[i];
    EXPECT_STREQ(PdfGlobalSettings::StandardFontName(i), name);
    ByteString font(name);
    std::unique_ptr<ByteString> path = settings.LocateFontFile(&font);
    ASSERT_NE(path, nullptr) << name << " (package fonts-urw-base35)";
    EXPECT_TRUE(FileExists(Str(path))) << Str(path);
    // rfind starting at position 0 matches only at the start, so this is a prefix check.
    EXPECT_EQ(Str(path).rfind(kUrwType1, 0), 0u) << Str(path);
    // Each file is a Type 1 program that names itself.
    std::vector<unsigned char> bytes = testsupport::ReadFileBytes(Str(path));
    ASSERT_GT(bytes.size(), 2u);
    // The first two bytes of a Type 1 program are "%!".
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), "%!") << Str(path);
  }
  ByteString helvetica("Helvetica");
  // Two spot checks pin the exact file that is chosen, not just its folder.
  EXPECT_EQ(Str(settings.LocateFontFile(&helvetica)), std::string(kUrwType1) + "NimbusSans-Regular.t1");
  ByteString dingbats("ZapfDingbats");
  EXPECT_EQ(Str(settings.LocateFontFile(&dingbats)), std::string(kUrwType1) + "D050000L.t1");
}

TEST(PdfGlobalSettingsTest, StandardFontsLookInTheGivenFolderAndTheEnvironmentFolderFirst) {
  testsupport::ScratchDir home;
  ScopedEnv env("HOME", home.path().c_str());
  testsupport::ScratchDir given;
  testsupport::ScratchDir extra;
  // The environment folder is a second scratch folder. The search order under test is the given
  // folder, then the environment folder, then the fixed folders.
  ScopedEnv fonts(platform::kStandardFontsDirVariable, extra.path().c_str());
  WriteText(given.File("NimbusSans-Regular.t1"), "%!PS-AdobeFont-1.0: stand-in\n");
  WriteText(extra.File("NimbusSans-Regular.t1"), "%!PS-AdobeFont-1.0: stand-in\n");
  // Only the OpenType name in the environment folder: it still comes before the fixed folders.
  WriteText(extra.File("NimbusRoman-Regular.otf"), "OTTO");

  PdfGlobalSettings settings("");
  settings.SetupBaseFonts(given.path().c_str());
  ByteString helvetica("Helvetica");
  // Helvetica's file is in both scratch folders, and the given folder wins.
  EXPECT_EQ(Str(settings.LocateFontFile(&helvetica)), given.File("NimbusSans-Regular.t1"));
  ByteString times("Times-Roman");
  // Times-Roman is only in the environment folder, under its OpenType name, and it is still chosen
  // before the Type 1 file in the fixed folder.
  EXPECT_EQ(Str(settings.LocateFontFile(&times)), extra.File("NimbusRoman-Regular.otf"));
  ByteString courier("Courier");
  // Courier is in neither scratch folder, so the lookup falls through to the URW folder.
  EXPECT_EQ(Str(settings.LocateFontFile(&courier)), std::string(kUrwType1) + "NimbusMonoPS-Regular.t1");
}

TEST(PdfGlobalSettingsTest, AStandardFontNamedInTheSettingsFileKeepsItsFile) {
  testsupport::ScratchDir dir;
  // SetupBaseFonts keeps this configured entry even though the path is not an existing file; it
  // does not replace it with the URW file.
  std::unique_ptr<PdfGlobalSettings> settings = FromText(dir, "font-file Helvetica /nowhere/helv.pfb\n");
  settings->SetupBaseFonts(nullptr);
  ByteString helvetica("Helvetica");
  EXPECT_EQ(Str(settings->LocateFontFile(&helvetica)), "/nowhere/helv.pfb");
  ByteString bold("Helvetica-Bold");
  // The standard fonts that the file does not name are still filled in from the URW folder.
  EXPECT_EQ(Str(settings->LocateFontFile(&bold)), std::string(kUrwType1) + "NimbusSans-Bold.t1");
}

TEST(PdfGlobalSettingsTest, SystemFontsAreFoundWithKindAndFaceNumber) {
  testsupport::ScratchDir home;
  ScopedEnv env("HOME", home.path().c_str());
  PdfGlobalSettings settings("");
  settings.SetupBaseFonts(nullptr);
  // There is one system-font entry for each installed face.
  EXPECT_EQ(settings.GetSystemFonts()->GetCount(),
            static_cast<int32_t>(platform::InstalledFontFaces().size()));
  ByteString name("LiberationMono-BoldItalic");
  int32_t kind = -1;
  int32_t number = -1;
  std::unique_ptr<ByteString> path = settings.LocateSystemFont(&name, &kind, &number);
  EXPECT_EQ(Str(path), "/usr/share/fonts/truetype/liberation2/LiberationMono-BoldItalic.ttf");
  EXPECT_EQ(kind, kSystemFontTrueType);
  // Face number 0 selects the first face in the file.
  EXPECT_EQ(number, 0);
  ByteString unknown("NoSuchFamily-Bold");
  EXPECT_EQ(settings.LocateSystemFont(&unknown, &kind, &number), nullptr);
}

TEST(PdfGlobalSettingsTest, FontFilesAreFoundByNameInTheFontFolders) {
  testsupport::ScratchDir dir;
  testsupport::ScratchDir first;
  testsupport::ScratchDir second;
  // "Only" is a .ttf in the first folder and a .pfb in the second; "Both" is a .pfa and a .ttf in
  // the second. secret.pfb sits in the settings folder, which is outside both font folders.
  WriteText(first.File("Only.ttf"), "x");
  WriteText(second.File("Both.ttf"), "x");
  WriteText(second.File("Both.pfa"), "x");
  WriteText(second.File("Only.pfb"), "x");
  WriteText(dir.File("secret.pfb"), "x");
  WriteText(first.File("Caf\xC3\xA9.otf"), "x");
  std::unique_ptr<PdfGlobalSettings> settings =
      FromText(dir, "font-folder " + first.path() + "\nfont-folder " + second.path() + "\n");
  struct Case {
    std::string fontName;
    std::string path;
  } cases[] = {
      {"Only", first.File("Only.ttf")},      // folders in order before extensions
      {"Both", second.File("Both.pfa")},     // then extensions in order: .pfb .pfa .ttf .otf
      {"Caf\xE9", first.File("Caf\xC3\xA9.otf")},  // Latin-1 names meet UTF-8 file names
      {"Missing", "(none)"},
      {"../" + dir.path().substr(dir.path().rfind('/') + 1) + "/secret", "(none)"},
      {"..", "(none)"},
      {"", "(none)"},
  };
  // The names with "..", the empty name and the name that climbs out of a font folder must all
  // miss. secret.pfb exists, so a lookup that joined the name to a folder without checking it
  // would find it.
  for (const Case& c : cases) {
    ByteString name(c.fontName.c_str());
    EXPECT_EQ(Str(settings->LocateFontFile(&name)), c.path) << c.fontName;
  }
}

TEST(PdfGlobalSettingsTest, CMapAndToUnicodeFilesOpenFromTheirFolders) {
  testsupport::ScratchDir dir;
  testsupport::ScratchDir empty;
  std::string shared = testsupport::SharedDir() + "/cmap-resources/Adobe-Japan1-7/CMap";
  WriteText(dir.File("Custom-H"), "custom");
  WriteText(dir.File("secret"), "secret");
  testsupport::ScratchDir maps;
  WriteText(maps.File("Map1"), "to-unicode");
  // Three folders for one collection are searched in order. The empty one has nothing, the shared
  // one has UniJIS-UCS2-H, and the settings folder has Custom-H, so a file is found in any
  // configured folder, not only the first.
  std::unique_ptr<PdfGlobalSettings> settings =
      FromText(dir, "cmap-folder Adobe-Japan1 " + empty.path() + "\ncmap-folder Adobe-Japan1 " + shared +
                        "\ncmap-folder Adobe-Japan1 " + dir.path() + "\nto-unicode-folder " + maps.path() + "\n");
  ByteString japan("Adobe-Japan1");
  ByteString korea("Adobe-Korea1");
  ByteString uni("UniJIS-UCS2-H");
  std::string text = ReadAll(settings->OpenCMapFile(&japan, &uni));
  EXPECT_NE(text.find("/CMapName /UniJIS-UCS2-H"), std::string::npos);
  ByteString custom("Custom-H");
  EXPECT_EQ(ReadAll(settings->OpenCMapFile(&japan, &custom)), "custom");
  // Folders are kept per collection: Adobe-Korea1 has none, so Custom-H is not found for it.
  EXPECT_EQ(ReadAll(settings->OpenCMapFile(&korea, &custom)), "(none)");
  // Names come from documents: none may leave the configured folders.
  std::string up = "../" + dir.path().substr(dir.path().rfind('/') + 1) + "/secret";
  ByteString escape(up.c_str());
  EXPECT_EQ(ReadAll(settings->OpenCMapFile(&japan, &escape)), "(none)");
  ByteString map("Map1");
  EXPECT_EQ(ReadAll(settings->OpenToUnicodeFile(&map)), "to-unicode");
  EXPECT_EQ(ReadAll(settings->OpenToUnicodeFile(&escape)), "(none)");
  // The name is 6 bytes with a NUL after "Map1". It must not be cut at the NUL and open Map1.
  ByteString withNul("Map1\0x", 6);
  EXPECT_EQ(ReadAll(settings->OpenToUnicodeFile(&withNul)), "(none)");
}

TEST(PdfGlobalSettingsTest, CollectionFilesAndRemapFragments) {
  testsupport::ScratchDir dir;
  // Later collection lines replace earlier ones. Remap entries are keyed by a fragment that is
  // looked for inside the font name, so "MS-Mincho" finds the "Mincho" entry.
  std::unique_ptr<PdfGlobalSettings> settings = FromText(
      dir,
      "collection-font-file Adobe-GB1 /fonts/first.ttf\n"
      "collection-font-file Adobe-GB1 /fonts/second.ttf\n"
      "collection-to-unicode Adobe-GB1 /maps/old.txt\n"
      "collection-to-unicode Adobe-GB1 /maps/new.txt\n"
      "font-unicode-remap Gothic /maps/gothic.txt\n"
      "font-unicode-remap Mincho /maps/mincho.txt\n"
      "font-unicode-remap Go /maps/go.txt\n"
      "font-unicode-remap Gothic /maps/gothic2.txt\n");
  ByteString gb("Adobe-GB1");
  EXPECT_EQ(Str(settings->LocateCollectionFontFile(&gb)), "/fonts/second.ttf");
  EXPECT_EQ(Str(settings->GetCollectionUnicodeFile(&gb)), "/maps/new.txt");

  ByteString mincho("MS-Mincho");
  EXPECT_EQ(Str(settings->FindFontUnicodeRemapFile(&mincho)), "/maps/mincho.txt");
  ByteString none("Arial");
  EXPECT_EQ(settings->FindFontUnicodeRemapFile(&none), nullptr);
  // "Gothic" and "Go" both occur: the fragment met first in the table's iteration order wins.
  HashTable order(true);
  order.Add(new ByteString("Gothic"), nullptr);
  order.Add(new ByteString("Mincho"), nullptr);
  order.Add(new ByteString("Go"), nullptr);
  HashTableIterator* iter = nullptr;
  ByteString* key = nullptr;
  void* value = nullptr;
  std::string firstFragment;
  order.StartIteration(&iter);
  while (order.Next(&iter, &key, &value)) {
    // Only the first key that matches is kept; later matches are ignored.
    if ((Str(key) == "Gothic" || Str(key) == "Go") && firstFragment.empty()) firstFragment = Str(key);
  }
  ByteString gothic("MS-Gothic");
  // "Gothic" was configured twice, so if it wins, its later file gothic2.txt is the one used.
  EXPECT_EQ(Str(settings->FindFontUnicodeRemapFile(&gothic)),
            firstFragment == "Go" ? "/maps/go.txt" : "/maps/gothic2.txt");
}

TEST(PdfGlobalSettingsTest, TheFirstUserCreatesTheObjectAndTheLastDeletesIt) {
  testsupport::ScratchDir home;
  ScopedEnv env("HOME", home.path().c_str());
  // The count must start at 0; ASSERT stops the test if an earlier test left a user behind.
  ASSERT_EQ(PdfGlobalSettings::GetUserCount(), 0);
  EXPECT_EQ(PdfGlobalSettings::Current(), nullptr);
  // The first user creates the object already set up: Courier resolves and system fonts are listed
  // without any further call.
  PdfGlobalSettings::AddUser();
  PdfGlobalSettings* first = PdfGlobalSettings::Current();
  ASSERT_NE(first, nullptr);
  ByteString courier("Courier");
  EXPECT_NE(first->LocateFontFile(&courier), nullptr);  // set up with the standard fonts
  EXPECT_GT(first->GetSystemFonts()->GetCount(), 0);
  PdfGlobalSettings::AddUser();
  EXPECT_EQ(PdfGlobalSettings::Current(), first);
  EXPECT_EQ(PdfGlobalSettings::GetUserCount(), 2);
  // With two users, one release keeps the object; the release that brings the count to 0 deletes
  // it, and Current then returns null.
  PdfGlobalSettings::ReleaseUser();
  EXPECT_EQ(PdfGlobalSettings::Current(), first);
  PdfGlobalSettings::ReleaseUser();
  EXPECT_EQ(PdfGlobalSettings::Current(), nullptr);
  EXPECT_EQ(PdfGlobalSettings::GetUserCount(), 0);
  PdfGlobalSettings::ReleaseUser();  // one release too many changes nothing
  EXPECT_EQ(PdfGlobalSettings::GetUserCount(), 0);
  EXPECT_EQ(PdfGlobalSettings::Current(), nullptr);

  // Another slot holds another object; slot numbers outside the table are ignored.
  PdfGlobalSettings::SelectSlot(5);
  PdfGlobalSettings::SelectSlot(64);
  PdfGlobalSettings::SelectSlot(-1);
  PdfGlobalSettings::AddUser();
  PdfGlobalSettings* inFive = PdfGlobalSettings::Current();
  EXPECT_NE(inFive, nullptr);
  // Slot 0 is empty again after its object was deleted above.
  PdfGlobalSettings::SelectSlot(0);
  EXPECT_EQ(PdfGlobalSettings::Current(), nullptr);
  PdfGlobalSettings::SelectSlot(5);
  PdfGlobalSettings::ReleaseUser();
  EXPECT_EQ(PdfGlobalSettings::Current(), nullptr);
  // Selects slot 0 again so that later tests start in the same slot as this one did.
  PdfGlobalSettings::SelectSlot(0);
}
