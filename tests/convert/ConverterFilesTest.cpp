#include "convert/ConverterFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/Folders.h"
#include "support/TestSupport.h"

namespace {

TEST(ConverterFiles, ExistenceTestsTellFilesFromFolders) {
  testsupport::ScratchDir dir;
  const std::string file = dir.File("a.pdf");
  testsupport::WriteFileBytes(file, "%PDF", 4);
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(dir.path()));
  EXPECT_FALSE(FileExists(dir.File("missing.pdf")));
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(DirectoryExists(dir.path()));
  EXPECT_TRUE(DirectoryExists(dir.path() + "/"));
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_FALSE(DirectoryExists(""));

  // Relative paths are taken from the current folder, which the tests leave as it was.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_TRUE(FileExists("a.pdf"));
  EXPECT_TRUE(DirectoryExists("."));
  EXPECT_TRUE(DirectoryExists("../" + platform::FileNameOf(dir.path())));
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(ConverterFiles, DirectoryChainsAreCreatedLevelByLevel) {
  testsupport::ScratchDir dir;
  CreateDirectoryChain(dir.File("one/two/three/"));
  EXPECT_TRUE(DirectoryExists(dir.File("one/two/three")));
  // Without a trailing "/" the last component is a file name and is not created.
  CreateDirectoryChain(dir.File("x/y/name"));
  EXPECT_TRUE(DirectoryExists(dir.File("x/y")));
  EXPECT_FALSE(DirectoryExists(dir.File("x/y/name")));
  CreateDirectoryChain("");
  // A folder a file stands in the way of stays a file.
  testsupport::WriteFileBytes(dir.File("blocked"), "x", 1);
  CreateDirectoryChain(dir.File("blocked/inner/"));
  EXPECT_FALSE(DirectoryExists(dir.File("blocked/inner")));
}

TEST(ConverterFiles, ExtensionsAndProgramFolder) {
  const std::pair<int32_t, const char*> cases[] = {
      {1, "bmp"},  {2, "gif"},  {3, "jpg"},    {6, "tif"},   {9, "wbmp"}, {10, "wmf"}, {11, "jp2"}, {12, "jpc"},
      {17, "mng"}, {19, "dcx"}, {20, "emf"},   {22, "fits"}, {38, "VICAR"}, {40, "ptif"}, {52, "avs"},
      {0, "bmp"},  {53, "bmp"}, {-1, "bmp"},
  };
  for (auto [id, ext] : cases) EXPECT_STREQ(FormatExtension(id), ext) << id;
  const std::string folder = GetProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(DirectoryExists(folder));
}

}  // namespace
