// The PDF folder walk both programs collect their input with, the ".pdf" test and the free-name finder.
#include <gtest/gtest.h>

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

}  // namespace
