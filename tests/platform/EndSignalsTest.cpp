// The end signals turned into a call: each of SIGTERM, SIGINT and SIGHUP reaches the callback instead of ending
// the process, Stop gives them their default action back, and a second signal while ending ends at once, after
// removing the files listed as unfinished.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "platform/EndSignals.h"
#include "platform/UnfinishedFiles.h"
#include "support/TestSupport.h"

namespace {

TEST(EndSignalWatcherTest, EachEndSignalReachesTheCallbackAndStopRestoresTheDefault) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    std::promise<int> got;
    platform::EndSignalWatcher watcher;
    ASSERT_TRUE(watcher.Start([&](int s) { got.set_value(s); }));
    platform::EndSignalWatcher second;
    EXPECT_FALSE(second.Start([](int) {})) << "one watcher at a time";
    raise(signal);
    std::future<int> arrived = got.get_future();
    ASSERT_EQ(arrived.wait_for(std::chrono::seconds(10)), std::future_status::ready) << signal;
    EXPECT_EQ(arrived.get(), signal);
    watcher.Stop();
    struct sigaction now = {};
    sigaction(signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << signal;
  }
}

// A program started with a signal ignored (SIGHUP under nohup) keeps it ignored: a closed terminal must not end it.
TEST(EndSignalWatcherTest, ASignalIgnoredAtStartStaysIgnored) {
  signal(SIGHUP, SIG_IGN);
  std::promise<int> got;
  platform::EndSignalWatcher watcher;
  ASSERT_TRUE(watcher.Start([&](int s) { got.set_value(s); }));
  raise(SIGHUP);
  raise(SIGTERM);
  std::future<int> arrived = got.get_future();
  ASSERT_EQ(arrived.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(arrived.get(), SIGTERM);
  watcher.Stop();
  struct sigaction now = {};
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  signal(SIGHUP, SIG_DFL);
}

TEST(EndSignalWatcherTest, ASecondSignalWhileEndingEndsTheProcess) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::EndSignalWatcher watcher;
    std::promise<void> first;
    if (!watcher.Start([&](int) { first.set_value(); })) _exit(2);
    raise(SIGTERM);
    if (first.get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) _exit(3);
    raise(SIGTERM);  // the program is still ending
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// The second signal removes what is listed when it comes: a temporary file whatever it holds, a claimed name only
// while it is an empty file (one that received its page, or a link put there, stays), nothing that was taken off
// the list. Held back while a file is made and listed, a signal is taken once the hold ends.
TEST(EndSignalWatcherTest, ASecondSignalRemovesTheUnfinishedFilesFirst) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    testsupport::ScratchDir dir;
    struct Listed {
      const char* name;
      const char* content;  // null: a link to the empty file "target"
      platform::UnfinishedKind kind;
      bool forgotten;
      bool removed;
    };
    const Listed files[] = {
        {"page.png.part", "half a page", platform::UnfinishedKind::kTemporary, false, true},
        {"empty.part", "", platform::UnfinishedKind::kTemporary, false, true},
        {"claimed.png", "", platform::UnfinishedKind::kClaim, false, true},
        {"filled.png", "a whole page", platform::UnfinishedKind::kClaim, false, false},
        {"link.png", nullptr, platform::UnfinishedKind::kClaim, false, false},
        {"finished.png.part", "", platform::UnfinishedKind::kTemporary, true, false},
        {"given-back.png", "", platform::UnfinishedKind::kClaim, true, false},
    };
    testsupport::WriteFileBytes(dir.File("target"), "", 0);
    for (const Listed& file : files) {
      if (file.content) {
        testsupport::WriteFileBytes(dir.File(file.name), file.content, std::string(file.content).size());
      } else {
        ASSERT_EQ(symlink(dir.File("target").c_str(), dir.File(file.name).c_str()), 0);
      }
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::vector<platform::UnfinishedFile> listed(sizeof files / sizeof files[0]);
      for (size_t i = 0; i < listed.size(); ++i) {
        if (!listed[i].List(dir.File(files[i].name), files[i].kind)) _exit(4);
        if (files[i].forgotten) listed[i].Forget();
      }
      platform::UnfinishedFile tooLong;
      if (tooLong.List(dir.path() + "/" + std::string(5000, 'x'), platform::UnfinishedKind::kTemporary)) _exit(5);
      platform::EndSignalWatcher watcher;
      std::promise<void> first;
      if (!watcher.Start([&](int) { first.set_value(); })) _exit(2);
      raise(signal);
      if (first.get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) _exit(3);
      platform::UnfinishedFile late;
      {
        const platform::EndSignalsHeld held;
        raise(signal);  // taken when the hold ends
        testsupport::WriteFileBytes(dir.File("late.part"), "", 0);
        late.List(dir.File("late.part"), platform::UnfinishedKind::kTemporary);
        late.Forget();
        late.List(dir.File("late.part"), platform::UnfinishedKind::kTemporary);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
    for (const Listed& file : files) {
      struct stat st;
      EXPECT_EQ(lstat(dir.File(file.name).c_str(), &st) != 0, file.removed) << file.name;
    }
    struct stat st;
    EXPECT_NE(lstat(dir.File("late.part").c_str(), &st), 0) << "listed again before the hold ended";
    EXPECT_EQ(lstat(dir.File("target").c_str(), &st), 0);
  }
}

// Temporary files known by their paths (font programs, a spilled page, the outside library's TIFF) are listed from
// their creation until RemoveTemporaryFile: a second signal removes every one still there, however many a document
// has open, and files removed on the normal path give their places back. A name that exists is never taken.
TEST(EndSignalWatcherTest, ASecondSignalRemovesTheTemporaryFilesListedByTheirPaths) {
  testsupport::ScratchDir dir;
  testsupport::WriteFileBytes(dir.File("someone's"), "kept", 4);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Many more made and removed than the list holds: removing gives the place back.
    for (int i = 0; i < 2 * platform::kUnfinishedFileSlots; ++i) {
      const std::string path = dir.File("gone" + std::to_string(i));
      FILE* file = nullptr;
      if (platform::CreateTemporaryFile(path, "wb", &file) != platform::CreateResult::kCreated) _exit(4);
      std::fclose(file);
      platform::RemoveTemporaryFile(path);
    }
    if (platform::ListedTemporaryFiles() != 0) _exit(5);
    FILE* file = nullptr;
    if (platform::CreateTemporaryFile(dir.File("someone's"), "wb", &file) != platform::CreateResult::kExists) _exit(6);
    // As many as half the list: a document's font files and a run's other files at once.
    const int count = platform::kUnfinishedFileSlots / 2;
    for (int i = 0; i < count; ++i) {
      if (platform::CreateTemporaryFile(dir.File("open" + std::to_string(i)), "wb", &file) !=
          platform::CreateResult::kCreated) {
        _exit(7);
      }
      std::fputs("part of a font", file);
      std::fclose(file);
    }
    if (platform::ListedTemporaryFiles() != count) _exit(8);
    platform::EndSignalWatcher watcher;
    std::promise<void> first;
    if (!watcher.Start([&](int) { first.set_value(); })) _exit(2);
    raise(SIGTERM);
    if (first.get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) _exit(3);
    raise(SIGTERM);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(testsupport::RelativeFilesUnder(dir.path()), std::vector<std::string>{"someone's"});
}

}  // namespace
