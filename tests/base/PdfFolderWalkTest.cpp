// The PDF folder walk both programs collect their input with, the ".pdf" test and the free-name finder (whose names
// fit the system's limit).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/FreeFileName.h"
#include "base/PdfFolderWalk.h"
#include "platform/Folders.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

void Touch(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  testsupport::WriteFileBytes(path, "%PDF", 4);
}

// The walk's finds, relative to root.
std::vector<std::string> Walk(const std::string& root, const PdfWalkOptions& options, bool* listed = nullptr) {
  std::vector<std::string> found;
  const bool ok =
      WalkPdfFolder(root, options, [&](const std::string& path) { found.push_back(path.substr(root.size())); });
  if (listed) *listed = ok;
  return found;
}

TEST(PdfFolderWalk, PdfExtensionWithoutRegardToCase) {
  EXPECT_TRUE(IsPdfPath("/a/b.pdf"));
  EXPECT_TRUE(IsPdfPath("B.PdF"));
  EXPECT_TRUE(IsPdfPath("/a/.pdf"));
  EXPECT_FALSE(IsPdfPath("/a.pdf/b"));
  EXPECT_FALSE(IsPdfPath("/a/b.pdfx"));
  EXPECT_FALSE(IsPdfPath("/a/pdf"));
  EXPECT_FALSE(IsPdfPath("/a/b.pdf.txt"));
}

TEST(PdfFolderWalk, OwnPdfsFirstThenEachSubfolderTreeInNameOrder) {
  testsupport::ScratchDir dir;
  const std::string root = dir.File("in/");
  for (const char* name : {"b.pdf", "A.PDF", "notes.txt", "x/z.pdf", "x/y/deep.pdf", "a-b/c.pdf", "_failed/f.pdf",
                           "x/y/z/w/deeper.pdf"}) {
    Touch(root + name);
  }
  fs::create_directories(root + "folder.pdf");  // a folder is no PDF

  PdfWalkOptions flat;
  EXPECT_EQ(Walk(root, flat), (std::vector<std::string>{"A.PDF", "b.pdf"}));

  PdfWalkOptions tree;
  tree.subfolders = true;
  std::vector<std::string> folders;
  tree.beforeFolder = [&](const std::string& folder) { folders.push_back(folder.substr(root.size())); };
  EXPECT_EQ(Walk(root, tree), (std::vector<std::string>{"A.PDF", "b.pdf", "_failed/f.pdf", "a-b/c.pdf", "x/z.pdf",
                                                        "x/y/deep.pdf", "x/y/z/w/deeper.pdf"}));
  EXPECT_EQ(folders, (std::vector<std::string>{"", "_failed/", "a-b/", "folder.pdf/", "x/", "x/y/", "x/y/z/",
                                               "x/y/z/w/"}));

  tree.beforeFolder = nullptr;
  tree.maxDepth = 2;
  tree.skipFolder = [](const std::string& name) { return name == "_failed"; };
  EXPECT_EQ(Walk(root, tree), (std::vector<std::string>{"A.PDF", "b.pdf", "a-b/c.pdf", "x/z.pdf", "x/y/deep.pdf"}));
}

TEST(PdfFolderWalk, LinksAreFollowedOnlyWhenAskedAndLoopsAreCut) {
  testsupport::ScratchDir dir;
  const std::string root = dir.File("in/");
  Touch(root + "a.pdf");
  Touch(root + "sub/b.pdf");
  Touch(dir.File("outside/c.pdf"));
  fs::create_directory_symlink(root, root + "sub/up");  // a loop back to the top
  fs::create_directory_symlink(dir.File("outside"), root + "sub/there");
  fs::create_symlink(dir.File("outside/c.pdf"), root + "linked.pdf");

  PdfWalkOptions inside;
  inside.subfolders = true;
  EXPECT_EQ(Walk(root, inside), (std::vector<std::string>{"a.pdf", "sub/b.pdf"}));

  PdfWalkOptions following = inside;
  following.followLinks = true;
  following.maxDepth = -1;
  EXPECT_EQ(Walk(root, following), (std::vector<std::string>{"a.pdf", "linked.pdf", "sub/b.pdf", "sub/there/c.pdf"}));
}

TEST(PdfFolderWalk, UnreadableFoldersAreToldAndOnlyTheStartFails) {
  testsupport::ScratchDir dir;
  std::vector<std::string> told;
  PdfWalkOptions options;
  options.subfolders = true;
  options.unreadable = [&](const std::string& folder, int error) {
    told.push_back(folder);
    EXPECT_NE(error, 0);
  };
  bool listed = true;
  EXPECT_TRUE(Walk(dir.File("missing/"), options, &listed).empty());
  EXPECT_FALSE(listed);
  EXPECT_EQ(told, (std::vector<std::string>{dir.File("missing/")}));

  // A folder that vanishes between the listing of its parent and its own: the walk goes on.
  Touch(dir.File("in/a/x.pdf"));
  Touch(dir.File("in/b/y.pdf"));
  told.clear();
  options.beforeFolder = [&](const std::string& folder) {
    if (folder == dir.File("in/a/")) fs::remove_all(folder);
  };
  EXPECT_EQ(Walk(dir.File("in/"), options, &listed), (std::vector<std::string>{"b/y.pdf"}));
  EXPECT_TRUE(listed);
  EXPECT_EQ(told, (std::vector<std::string>{dir.File("in/a/")}));
}

TEST(FreeFileName, FirstNumberedNameThatIsNotTaken) {
  const std::vector<std::string> taken = {"/o/a0001(NEW001).tif", "/o/v1.2_001.tif", "/o/v1.2_002.tif"};
  auto isTaken = [&](const std::string& path) {
    for (const std::string& t : taken) {
      if (t == path) return true;
    }
    return false;
  };
  struct Case {
    const char* path;
    const char* before;
    const char* after;
    const char* free;
  };
  const Case cases[] = {
      {"/o/a0001.tif", "(NEW", ")", "/o/a0001(NEW002).tif"},
      {"/o/b.png", "(NEW", ")", "/o/b(NEW001).png"},
      {"/o/v1.2.tif", "_", "", "/o/v1.2_003.tif"},
      {"/o/plain", "_", "", "/o/plain_001"},
      {"relative.bmp", "_", "", "relative_001.bmp"},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstFreeName(c.path, c.before, c.after, isTaken), c.free) << c.path;
  int calls = 0;
  EXPECT_EQ(FirstFreeName("/o/n.bmp", "_", "", [&](const std::string&) { return ++calls <= 1000; }),
            "/o/n_1001.bmp");
}

// Names are claimed by creating them: each claim of one name gives a name of its own, whatever is in the way (a
// file, a folder, a dangling link); only an empty claimed file is given back.
TEST(FreeFileName, ClaimsCreateEachNameOnceAndOnlyEmptyClaimsAreReleased) {
  testsupport::ScratchDir dir;
  const std::string page = dir.File("a0001.png");
  EXPECT_EQ(ClaimFreeName(page, "_", ""), page);
  EXPECT_TRUE(fs::is_regular_file(page));
  EXPECT_EQ(fs::file_size(page), 0u);
  EXPECT_EQ(ClaimFreeName(page, "_", ""), dir.File("a0001_001.png"));
  fs::create_directory(dir.File("a0001_002.png"));
  ASSERT_EQ(symlink("nowhere", dir.File("a0001_003.png").c_str()), 0);
  EXPECT_EQ(ClaimFreeName(page, "_", ""), dir.File("a0001_004.png"));
  EXPECT_FALSE(fs::exists(dir.File("nowhere")));
  // A caller may keep names that are not files, for the write to meet them as before.
  const auto filesOnly = [](const std::string& name) { return fs::is_regular_file(name); };
  EXPECT_EQ(ClaimFreeName(page, "_", "", filesOnly), dir.File("a0001_002.png"));
  // Nothing can be created in a folder that is not there: the name comes back unclaimed.
  EXPECT_EQ(ClaimFreeName(dir.File("none/b.png"), "_", ""), dir.File("none/b.png"));

  FILE* file = nullptr;
  EXPECT_EQ(CreateFreeFile(page + ".part", ".", "", "w+b", &file), dir.File("a0001.png.part"));
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_EQ(CreateFreeFile(page + ".part", ".", "", "w+b", &file), dir.File("a0001.png.001.part"));
  ASSERT_NE(file, nullptr);
  std::fclose(file);

  testsupport::WriteFileBytes(dir.File("a0001_001.png"), "page", 4);
  for (const char* name : {"a0001.png", "a0001_001.png", "a0001_002.png", "a0001_003.png", "missing.png"}) {
    ReleaseUnwrittenName(dir.File(name));
  }
  EXPECT_FALSE(fs::exists(page));
  EXPECT_TRUE(fs::exists(dir.File("a0001_001.png")));  // written
  EXPECT_TRUE(fs::is_directory(dir.File("a0001_002.png")));
  EXPECT_TRUE(fs::is_symlink(dir.File("a0001_003.png")));
}

// Cuts keep whole UTF-8 characters: a character the limit would halve is left out, whatever its length.
TEST(FreeFileName, CutsFallOnCharacterBoundaries) {
  struct Case {
    std::string text;
    size_t bytes;
    std::string cut;
  } cases[] = {
      {"abc", 2, "ab"},
      {"abc", 5, "abc"},
      {"a\xC3\xA9", 2, "a"},      // two bytes
      {"a\xE2\x82\xAC", 3, "a"},  // three
      {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},  // four, whole
      {"\xF0\x9F\x98\x80x", 3, ""},
      {"\xC3\xA9\xC3\xA9", 3, "\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(CutAtCharacter(c.text, c.bytes), c.cut) << c.text << " " << c.bytes;
}

// A name part of 251 bytes, "aa", 124 two-byte characters and "b": byte 247 is the second of a character.
std::string AccentedName() {
  std::string accented = "aa";
  for (int i = 0; i < 124; ++i) accented += "\xC3\xA9";
  return accented + "b";
}

// A free name that would pass the system's 255-byte limit loses the end of its name part, in whole characters, and
// keeps its number and extension; a page's number that ends the name part stays whole, the text before it is cut
// (for the command line's and the windowed program's names alike), unless the number alone leaves no room. One
// within the limit is as it was. In a real folder the cut name is created.
TEST(FreeFileName, AFreeNameNearTheLimitLosesTheEndOfItsNamePart) {
  const auto none = [](const std::string&) { return false; };
  const std::string accented = AccentedName();
  std::string digits;
  while (digits.size() < 247) digits += static_cast<char>('0' + digits.size() * 7 % 10);
  struct Case {
    std::string file;
    const char* before;
    const char* after;
    std::string free;
  } cases[] = {
      {std::string(251, 'p') + ".tif", "_", "", std::string(247, 'p') + "_001.tif"},
      {accented + ".tif", "_", "", accented.substr(0, 246) + "_001.tif"},
      {std::string(247, 'p') + "0001.png", "_", "", std::string(243, 'p') + "0001_001.png"},
      {std::string(247, 'q') + "0012.png", "(NEW", ")", std::string(239, 'q') + "0012(NEW001).png"},
      {accented + "0001.png", "_", "", accented.substr(0, 242) + "0001_001.png"},
      {std::string(250, 'q') + ".png", "(NEW", ")", std::string(243, 'q') + "(NEW001).png"},
      {std::string("x").append(250, '7') + ".png", "_", "", std::string("x").append(246, '7') + "_001.png"},
      {std::string(240, 'r') + ".png", "_", "", std::string(240, 'r') + "_001.png"},
      // A PDF's name of digits only: its page's number, the last four digits, stays whole.
      {digits + "0001.png", "_", "", digits.substr(0, 243) + "0001_001.png"},
      {digits + "0012.png", "(NEW", ")", digits.substr(0, 239) + "0012(NEW001).png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstFreeName("/o/" + c.file, c.before, c.after, none), "/o/" + c.free) << c.file;
  }
  // A caller that knows how long its number is keeps all of it, five digits too.
  EXPECT_EQ(FirstFreeName("/o/" + digits.substr(0, 246) + "10000.png", "_", "", none, 5),
            "/o/" + digits.substr(0, 242) + "10000_001.png");
  EXPECT_EQ(FirstFreeName("/o/" + digits + ".tif", "_", "", none, 0), "/o/" + digits + "_001.tif");
  EXPECT_EQ(FirstFreeName("/o/" + digits + "0001.tif", "_", "", none, 0), "/o/" + digits.substr(0, 247) + "_001.tif");

  testsupport::ScratchDir dir;
  const std::string taken = dir.File(accented + ".tif");
  testsupport::WriteFileBytes(taken, "older", 5);
  bool created = false;
  EXPECT_EQ(ClaimFreeName(taken, "_", "", nullptr, &created), dir.File(accented.substr(0, 246) + "_001.tif"));
  EXPECT_TRUE(created);
  EXPECT_EQ(ClaimFreeName(taken, "_", "", nullptr, &created), dir.File(accented.substr(0, 246) + "_002.tif"));
  EXPECT_TRUE(created);
}

// A page's own name that would pass the system's 255-byte limit loses the end of the PDF's name, in whole
// characters, and keeps its number and extension whole; one within the limit, at the limit too, is as it was. In a
// real folder the name is the folder's own limit's, and the file can be made.
TEST(FreeFileName, APageNameNearTheLimitLosesTheEndOfThePdfsName) {
  const std::string accented = AccentedName();
  const std::string euro = std::string(245, 'e') + "\xE2\x82\xAC" + "zz";  // 250 bytes, the euro at 245 to 247
  struct Case {
    std::string stem;
    const char* number;
    const char* extension;
    std::string name;
  } cases[] = {
      {"sample", "0001", ".png", "sample0001.png"},
      {std::string(247, 'p'), "0001", ".png", std::string(247, 'p') + "0001.png"},
      {std::string(248, 'p'), "0001", ".png", std::string(247, 'p') + "0001.png"},
      {std::string(251, 'p'), "0012", ".png", std::string(247, 'p') + "0012.png"},
      {std::string(251, 'p'), "12345", ".png", std::string(246, 'p') + "12345.png"},
      {std::string(251, 'v'), "0001", ".VICAR", std::string(245, 'v') + "0001.VICAR"},
      {accented, "0001", ".png", accented.substr(0, 246) + "0001.png"},
      {euro, "0003", ".tif", std::string(245, 'e') + "0003.tif"},
      {std::string(251, 'm'), "", ".tif", std::string(251, 'm') + ".tif"},
      {std::string(251, 'm'), "", ".jpeg", std::string(250, 'm') + ".jpeg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FittedFileName("/o/", c.stem, c.number, c.extension), c.name) << c.stem << c.number;
  }

  testsupport::ScratchDir dir;
  const std::string name = FittedFileName(dir.path() + "/", accented, "0001", ".png");
  EXPECT_EQ(name, accented.substr(0, 246) + "0001.png");
  testsupport::WriteFileBytes(dir.File(name), "page", 4);
  EXPECT_TRUE(fs::is_regular_file(dir.File(name)));
}

}  // namespace
