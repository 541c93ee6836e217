// The files a run has written, told by what they are rather than by the name that reached them: a folder reached
// through a link and a second hard link find the file; a link at the name, or a new file put under the name, do
// not.
#include "base/WrittenFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/TestSupport.h"

TEST(WrittenFiles, AFileIsKnownByWhatItIsNotByItsName) {
  testsupport::ScratchDir dir;
  const std::string page = dir.File("page.png");
  testsupport::WriteFileBytes(page, "page", 4);
  ASSERT_EQ(symlink(dir.path().c_str(), dir.File("alias").c_str()), 0);
  ASSERT_EQ(link(page.c_str(), dir.File("hard.png").c_str()), 0);
  ASSERT_EQ(symlink(page.c_str(), dir.File("link.png").c_str()), 0);
  testsupport::WriteFileBytes(dir.File("other.png"), "other", 5);

  WrittenFiles written;
  EXPECT_FALSE(written.Holds(page));
  written.Add(page);
  written.Add(dir.File("missing.png"));
  written.Add(dir.path());  // a folder is no file of a run
  EXPECT_EQ(written.Count(), 1u);
  EXPECT_TRUE(written.Holds(page));
  EXPECT_TRUE(written.Holds(dir.File("alias/page.png")));
  EXPECT_TRUE(written.Holds(dir.File("hard.png")));
  EXPECT_FALSE(written.Holds(dir.File("link.png"))) << "a link at a name is replaced itself, not what it leads to";
  EXPECT_FALSE(written.Holds(dir.File("other.png")));

  // Another file under the name since: no longer the run's.
  ASSERT_EQ(std::rename(dir.File("other.png").c_str(), page.c_str()), 0);
  EXPECT_FALSE(written.Holds(page));
}
