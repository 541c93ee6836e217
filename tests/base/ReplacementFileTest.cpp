// A file that replaces another whole or not at all: written under a temporary name beside it, renamed over it on
// Commit, removed otherwise; a foreign file under the temporary name is left alone, and a name near the system's
// limit still gets a temporary name.
#include "base/ReplacementFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Folders.h"
#include "support/TestSupport.h"

namespace {

std::string Text(const std::string& path) {
  const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(ReplacementFileTest, ReplacesOnCommitOnlyAndLeavesNoTemporaryFile) {
  testsupport::ScratchDir dir;
  const std::string path = dir.File("page.png");
  testsupport::WriteFileBytes(path, "older", 5);
  testsupport::WriteFileBytes(path + ".part", "foreign", 7);
  {
    ReplacementFile file(path);
    ASSERT_TRUE(file.Create("w+b"));
    EXPECT_EQ(file.TemporaryPath(), dir.File("page.png.001.part"));
    std::fputs("newer", file.File());
    EXPECT_EQ(Text(path), "older");
  }
  EXPECT_EQ(Text(path), "older") << "not committed";
  EXPECT_FALSE(platform::NameExists(dir.File("page.png.001.part")));
  {
    ReplacementFile file(path);
    ASSERT_TRUE(file.Create("w+b"));
    std::fputs("newer", file.File());
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_EQ(Text(path), "newer");
  EXPECT_EQ(Text(path + ".part"), "foreign");
  EXPECT_EQ(testsupport::RelativeFilesUnder(dir.path()), (std::vector<std::string>{"page.png", "page.png.part"}));
}

TEST(ReplacementFileTest, AFailedRenameLeavesThePathAsItWas) {
  testsupport::ScratchDir dir;
  const std::string path = dir.File("taken");
  ASSERT_TRUE(platform::CreateFolder(path));
  testsupport::WriteFileBytes(path + "/inside", "x", 1);
  ReplacementFile file(path);
  ASSERT_TRUE(file.Create("w+b"));
  std::fputs("page", file.File());
  EXPECT_FALSE(file.Commit());
  EXPECT_NE(file.LastError(), 0) << std::strerror(file.LastError());
  EXPECT_TRUE(platform::IsFolder(path));
  EXPECT_EQ(testsupport::RelativeFilesUnder(dir.path()), (std::vector<std::string>{"taken/inside"}));
}

TEST(ReplacementFileTest, ANameNearTheLimitStillGetsATemporaryName) {
  testsupport::ScratchDir dir;
  const std::string path = dir.File(std::string(250, 'n') + ".eps");
  ReplacementFile file(path, ".eps");
  ASSERT_TRUE(file.Create("w+b"));
  EXPECT_EQ(file.TemporaryPath().substr(file.TemporaryPath().size() - 9), ".part.eps");
  std::fputs("page", file.File());
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(Text(path), "page");
  EXPECT_EQ(testsupport::RelativeFilesUnder(dir.path()).size(), 1u);
}

}  // namespace
