// A file that replaces another whole or not at all: written under a temporary name beside it, renamed over it on
// Commit, removed otherwise; a foreign file under the temporary name is left alone, and a name near the system's
// limit still gets a temporary name; a second end signal removes a temporary file not yet committed.
#include "base/ReplacementFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "platform/EndSignals.h"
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

// Ctrl-C twice while one page is half-written and another has replaced its older file: the program ends at
// once, the half-written temporary file goes with it, the older file it was to replace stays, and the committed
// page stays.
TEST(ReplacementFileTest, ASecondEndSignalRemovesTheTemporaryFileNotYetCommitted) {
  testsupport::ScratchDir dir;
  testsupport::WriteFileBytes(dir.File("half.png"), "older", 5);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ReplacementFile committed(dir.File("whole.png"));
    if (!committed.Create("w+b") || std::fputs("whole", committed.File()) < 0 || !committed.Commit()) _exit(2);
    ReplacementFile half(dir.File("half.png"));
    if (!half.Create("w+b") || std::fputs("half", half.File()) < 0 || std::fflush(half.File()) != 0) _exit(3);
    platform::EndSignalWatcher watcher;
    std::promise<void> first;
    if (!watcher.Start([&](int) { first.set_value(); })) _exit(4);
    raise(SIGINT);
    if (first.get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) _exit(5);
    raise(SIGINT);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(testsupport::RelativeFilesUnder(dir.path()), (std::vector<std::string>{"half.png", "whole.png"}));
  EXPECT_EQ(Text(dir.File("half.png")), "older");
  EXPECT_EQ(Text(dir.File("whole.png")), "whole");
}

}  // namespace
