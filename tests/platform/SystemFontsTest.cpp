// The installed-font list and the standard font folders of the Linux font layer, checked against fonts that
// Debian packages install and against collections made by fontTools.
#include "platform/SystemFonts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/support/TestSupport.h"

using namespace platform;

namespace {

// True only when stat reaches a regular file; stat follows links, so a link to a file counts,
// while a folder, a dangling link or a missing path gives false.
bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Linear search for the face with this path and face index; the index defaults to 0, the face of a
// plain font file. Null when nothing matches, which each caller asserts against before
// dereferencing.
const InstalledFontFace* FindByPath(const std::vector<InstalledFontFace>& faces, const std::string& path,
                                    int index = 0) {
  for (const InstalledFontFace& face : faces) {
    if (face.path == path && face.faceIndex == index) return &face;
  }
  return nullptr;
}

// Both folders end in "/", so a file name is appended directly.
const char kLiberation[] = "/usr/share/fonts/truetype/liberation2/";
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/";

}  // namespace

// Style words come after the family, " Bold" before " Italic" when both are set, and " (TrueType)"
// always ends the name.
TEST(SystemFontsTest, MakeInstalledFontNameAddsStyleWordsAndTheTrueTypeTag) {
  EXPECT_EQ(MakeInstalledFontName("Liberation Sans", false, false), "Liberation Sans (TrueType)");
  EXPECT_EQ(MakeInstalledFontName("Liberation Sans", true, false), "Liberation Sans Bold (TrueType)");
  EXPECT_EQ(MakeInstalledFontName("Liberation Sans", false, true), "Liberation Sans Italic (TrueType)");
  EXPECT_EQ(MakeInstalledFontName("Liberation Sans", true, true), "Liberation Sans Bold Italic (TrueType)");
}

// Two calls must return the very same vector object. Its order is by path, then by face index
// within one path; the strict comparison at each step also rules out a repeated (path, index)
// pair.
TEST(SystemFontsTest, InstalledFacesAreKeptForTheProcessAndSorted) {
  const std::vector<InstalledFontFace>& first = InstalledFontFaces();
  const std::vector<InstalledFontFace>& second = InstalledFontFaces();
  EXPECT_EQ(&first, &second);
  ASSERT_FALSE(first.empty());
  for (size_t i = 0; i < first.size(); ++i) {
    const InstalledFontFace& face = first[i];
    EXPECT_TRUE(FileExists(face.path)) << face.path;
    EXPECT_GE(face.faceIndex, 0);
    // 11 is the length of " (TrueType)"; checking it first keeps substr from being given a start
    // past the end of a shorter name, which would throw.
    ASSERT_GE(face.name.size(), 11u);
    EXPECT_EQ(face.name.substr(face.name.size() - 11), " (TrueType)") << face.name;
    if (i > 0) {
      const InstalledFontFace& prev = first[i - 1];
      EXPECT_TRUE(prev.path < face.path || (prev.path == face.path && prev.faceIndex < face.faceIndex))
          << prev.path << " / " << face.path;
    }
  }
}

// Each scan returns a new list by value; comparing field by field at each index fails on a change
// of order as well as of content.
TEST(SystemFontsTest, ASecondScanListsTheSameFacesInTheSameOrder) {
  std::vector<InstalledFontFace> a = ScanInstalledFontFaces(nullptr);
  std::vector<InstalledFontFace> b = ScanInstalledFontFaces(nullptr);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name);
    EXPECT_EQ(a[i].path, b[i].path);
    EXPECT_EQ(a[i].faceIndex, b[i].faceIndex);
  }
}

// Each file must exist before lookup, and the assertion names the packages to install. FindByPath
// looks only at face index 0, the single face of these files.
TEST(SystemFontsTest, DebianTrueTypeFacesGetLegacyFamilyAndStyleNames) {
  struct Case {
    std::string path;
    const char* name;
  } cases[] = {
      {std::string(kLiberation) + "LiberationSans-Regular.ttf", "Liberation Sans (TrueType)"},
      {std::string(kLiberation) + "LiberationSans-BoldItalic.ttf", "Liberation Sans Bold Italic (TrueType)"},
      {std::string(kLiberation) + "LiberationSerif-Italic.ttf", "Liberation Serif Italic (TrueType)"},
      {std::string(kLiberation) + "LiberationMono-Bold.ttf", "Liberation Mono Bold (TrueType)"},
      // Oblique counts as italic; the legacy family keeps the width ("Condensed") in the family name.
      {std::string(kDejaVu) + "DejaVuSans-Oblique.ttf", "DejaVu Sans Italic (TrueType)"},
      {std::string(kDejaVu) + "DejaVuSans.ttf", "DejaVu Sans (TrueType)"},
      {std::string(kDejaVu) + "DejaVuSansCondensed-Bold.ttf", "DejaVu Sans Condensed Bold (TrueType)"},
  };
  const std::vector<InstalledFontFace>& faces = InstalledFontFaces();
  for (const Case& c : cases) {
    ASSERT_TRUE(FileExists(c.path)) << c.path << " (packages fonts-liberation2 and fonts-dejavu-core)";
    const InstalledFontFace* face = FindByPath(faces, c.path);
    ASSERT_NE(face, nullptr) << c.path;
    EXPECT_EQ(face->name, c.name);
  }
}

// "urw-base35" is the last part of both fixed standard font folders checked below, so no face may
// come from there.
TEST(SystemFontsTest, StandardFontFilesAreNotInTheTrueTypeList) {
  for (const InstalledFontFace& face : InstalledFontFaces()) {
    EXPECT_EQ(face.path.find("urw-base35"), std::string::npos) << face.path;
  }
}

// The scratch folder is scanned on its own. The two-face collection yields two entries with the
// same path and indexes 0 and 1, in the order they were saved, while the CFF-outline copy with a
// .ttf name yields none, so the count is 2.
TEST(SystemFontsTest, CollectionFacesKeepTheirIndexAndCffFilesAreLeftOut) {
  testsupport::ScratchDir dir;
  const std::string ttc = dir.File("Pair.TTC");
  // A two-face collection made by fontTools, and a CFF-outline font that only carries a TrueType file name.
  std::string script =
      "import sys, shutil\n"
      "from fontTools.ttLib import TTFont\n"
      "from fontTools.ttLib.ttCollection import TTCollection\n"
      "c = TTCollection()\n"
      "c.fonts = [TTFont(sys.argv[1]), TTFont(sys.argv[2])]\n"
      "c.save(sys.argv[3])\n"
      "shutil.copyfile(sys.argv[4], sys.argv[5])\n";
  testsupport::WriteFileBytes(dir.File("make.py"), script.data(), script.size());
  std::string command = "/usr/bin/python3 " + dir.File("make.py") + " " + kLiberation +
                        "LiberationSerif-Bold.ttf " + kLiberation + "LiberationSans-Italic.ttf " + ttc +
                        " /usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf " +
                        dir.File("NotReally.ttf");
  ASSERT_EQ(testsupport::RunCommand(command), 0) << command;

  std::vector<InstalledFontFace> faces = ScanInstalledFontFaces(dir.path().c_str());
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0].path, ttc);
  EXPECT_EQ(faces[0].faceIndex, 0);
  EXPECT_EQ(faces[0].name, "Liberation Serif Bold (TrueType)");
  EXPECT_EQ(faces[1].path, ttc);
  EXPECT_EQ(faces[1].faceIndex, 1);
  EXPECT_EQ(faces[1].name, "Liberation Sans Italic (TrueType)");
}

// A folder that cannot be read gives an empty list, not an error.
TEST(SystemFontsTest, MissingFolderGivesNoFaces) {
  EXPECT_TRUE(ScanInstalledFontFaces("/nonexistent/vellumor-fonts").empty());
}

// With the variable unset or empty the list is the two fixed folders. With a value set, that value
// comes first and the fixed folders follow in the same order, three in all. The variable's old
// state is put back at the end.
TEST(SystemFontsTest, StandardFontFoldersPutTheEnvironmentFolderFirst) {
  const char* saved = std::getenv(kStandardFontsDirVariable);
  std::string savedValue = saved ? saved : "";

  unsetenv(kStandardFontsDirVariable);
  std::vector<std::string> plain = StandardFontFolders();
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0], "/usr/share/fonts/type1/urw-base35");
  EXPECT_EQ(plain[1], "/usr/share/fonts/opentype/urw-base35");

  setenv(kStandardFontsDirVariable, "", 1);
  EXPECT_EQ(StandardFontFolders().size(), 2u);

  setenv(kStandardFontsDirVariable, "/opt/fonts", 1);
  std::vector<std::string> extra = StandardFontFolders();
  ASSERT_EQ(extra.size(), 3u);
  EXPECT_EQ(extra[0], "/opt/fonts");
  EXPECT_EQ(extra[1], plain[0]);

  if (saved) {
    setenv(kStandardFontsDirVariable, savedValue.c_str(), 1);
  } else {
    unsetenv(kStandardFontsDirVariable);
  }
}

// FindVersionedCMapFolder returns "<root>/<version>/Resource/CMap" for the highest version name
// that has such a folder. When no such folder exists it returns "", as an empty root does.
TEST(SystemFontsTest, TheHighestVersionFolderWithCMapsServes) {
  testsupport::ScratchDir root;
  auto make = [&](const std::string& sub) {
    ASSERT_EQ(testsupport::RunCommand("mkdir -p '" + root.File(sub) + "'"), 0);
  };
  EXPECT_EQ(FindVersionedCMapFolder(root.path().c_str()), "");
  make("9.56.1/Resource/CMap");
  make("10.00.0/Resource/CMap");
  make("10.2/Resource");           // a newer version without CMaps
  make("fonts/Resource/CMap");     // not a version
  make("11.0.x/Resource/CMap");    // not a version either
  make("99999999999/Resource/CMap");  // a number too long to be one
  // Numbers compare one by one: 10.00.0 comes after 9.56.1 although it sorts before it as text.
  EXPECT_EQ(FindVersionedCMapFolder(root.path().c_str()), root.File("10.00.0/Resource/CMap"));
  EXPECT_EQ(FindVersionedCMapFolder("/nonexistent/vellumor-cmaps"), "");

  // The installed package has one.
  const std::string installed = FindVersionedCMapFolder(kCMapResourceRoot);
  ASSERT_NE(installed, "");
  EXPECT_TRUE(FileExists(installed + "/90ms-RKSJ-H"));
  EXPECT_TRUE(FileExists(installed + "/Adobe-Japan1-UCS2"));
}

TEST(SystemFontsTest, CjkSettingsLinesNameOnlyWhatExists) {
  const char kFont[] = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
  std::vector<std::string> lines = CjkSettingsLines("/cmaps", kFont);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "cmap-folder Adobe-Japan1 \"/cmaps\"");
  EXPECT_EQ(lines[1], std::string("collection-font-file Adobe-Japan1 \"") + kFont + "\"");
  EXPECT_EQ(lines[10], "cmap-folder Adobe-KR \"/cmaps\"");
  EXPECT_TRUE(CjkSettingsLines("", "/nonexistent/font.ttf").empty());
  EXPECT_EQ(CjkSettingsLines("", kFont).size(), 6u);
  EXPECT_EQ(CjkSettingsLines("/cmaps", nullptr).size(), 6u);
  // Nothing from outside the Debian packages of the package list.
  for (const std::string& line : DefaultCjkSettingsLines()) {
    EXPECT_TRUE(line.find("\"/usr/share/ghostscript/") != std::string::npos ||
                line.find("\"/usr/share/fonts/truetype/droid/") != std::string::npos)
        << line;
  }
  EXPECT_EQ(DefaultCjkSettingsLines().size(), 12u);
}
