#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/Desktop.h"
#include "platform/EndSignals.h"
#include "platform/FileAttributes.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Lock.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Time.h"
#include "support/TestSupport.h"

TEST(Paths, AbsolutePathWorksOnTheTextAlone) {
  char* here = getcwd(nullptr, 0);
  ASSERT_NE(here, nullptr);
  std::string cwd = here;
  std::free(here);
  struct Case {
    std::string path, expected;
  };
  const Case cases[] = {
      {"/a/b/c", "/a/b/c"},
      {"/a/./b//c/", "/a/b/c/"},
      {"/a/b/../../..", "/"},
      {"/", "/"},
      {"/no/such/folder/x.pdf", "/no/such/folder/x.pdf"},
      {"x.pdf", cwd + "/x.pdf"},
      {"./d/../x.pdf", cwd + "/x.pdf"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::AbsolutePath(c.path), c.expected) << c.path;
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "/segment" + std::to_string(i);
  EXPECT_EQ(platform::AbsolutePath(deep), deep);  // far beyond 260 bytes
}

TEST(Paths, TempAndHomeFolders) {
  const char* oldTmp = std::getenv("TMPDIR");
  std::string saved = oldTmp ? oldTmp : "";
  setenv("TMPDIR", "/var/tmp/", 1);
  EXPECT_EQ(platform::TempDir(), "/var/tmp");
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(platform::TempDir(), "/tmp");
  unsetenv("TMPDIR");
  EXPECT_EQ(platform::TempDir(), "/tmp");
  if (oldTmp) setenv("TMPDIR", saved.c_str(), 1);
  EXPECT_FALSE(platform::HomeDir().empty());
}

TEST(Paths, ModulePathIsThisProgram) {
  std::string path = platform::ModulePath();
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "test_platform");
}

TEST(Process, IdsIdentifyProcessAndThread) {
  EXPECT_EQ(platform::CurrentProcessId(), static_cast<uint32_t>(getpid()));
  uint32_t mine = platform::CurrentThreadId();
  EXPECT_EQ(mine, platform::CurrentThreadId());
  uint32_t other = 0;
  std::thread t([&] { other = platform::CurrentThreadId(); });
  t.join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
}

TEST(Time, ClocksArePlausible) {
  platform::LocalTime now = platform::CurrentLocalTime();
  EXPECT_GE(now.year, 2024);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
  EXPECT_TRUE(now.day >= 1 && now.day <= 31);
  EXPECT_TRUE(now.millisecond >= 0 && now.millisecond <= 999);
  EXPECT_GT(platform::CalendarSeconds(), 1700000000);
  // The tick count runs in milliseconds: checked against the standard monotonic clock read around it, so a busy
  // machine that sleeps longer than asked changes nothing.
  const auto outerStart = std::chrono::steady_clock::now();
  uint32_t a = platform::TickCount();
  usleep(20000);
  uint32_t elapsed = platform::TickCount() - a;  // unsigned: right across the wrap too
  const auto outer = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - outerStart);
  EXPECT_GE(elapsed, 19u);
  EXPECT_LE(elapsed, static_cast<uint64_t>(outer.count()) + 1);
}

TEST(Files, CreateNewFileIsExclusiveAndFollowsNoLink) {
  testsupport::ScratchDir dir;
  std::string path = dir.File("new");
  FILE* f = nullptr;
  EXPECT_EQ(platform::CreateNewFile(path.c_str(), "wb", &f), platform::CreateResult::kCreated);
  std::fputs("x", f);
  std::fclose(f);
  EXPECT_EQ(platform::CreateNewFile(path.c_str(), "wb", &f), platform::CreateResult::kExists);
  EXPECT_EQ(f, nullptr);
  std::string link = dir.File("dangling");
  ASSERT_EQ(symlink(dir.File("target").c_str(), link.c_str()), 0);
  EXPECT_EQ(platform::CreateNewFile(link.c_str(), "wb", &f), platform::CreateResult::kExists);
  EXPECT_NE(access(dir.File("target").c_str(), F_OK), 0);  // nothing was made through the link
  EXPECT_EQ(platform::CreateNewFile(dir.File("no/such/dir").c_str(), "wb", &f), platform::CreateResult::kFailed);
  // A mode fdopen refuses leaves no file behind.
  EXPECT_EQ(platform::CreateNewFile(dir.File("badmode").c_str(), "q", &f), platform::CreateResult::kFailed);
  EXPECT_NE(access(dir.File("badmode").c_str(), F_OK), 0);
}

// Output files are claimed as exclusively, but get the mode bits of any file the user makes, not the private ones.
TEST(Files, NewOutputFilesAreExclusiveWithTheUsersModeBits) {
  testsupport::ScratchDir dir;
  const mode_t old = umask(022);
  FILE* f = nullptr;
  const std::string path = dir.File("page.png");
  EXPECT_EQ(platform::CreateNewOutputFile(path.c_str(), "wb", &f), platform::CreateResult::kCreated);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(platform::CreateNewOutputFile(path.c_str(), "wb", &f), platform::CreateResult::kExists);
  EXPECT_EQ(f, nullptr);
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(symlink(dir.File("target").c_str(), dir.File("link").c_str()), 0);
  EXPECT_EQ(platform::CreateNewOutputFile(dir.File("link").c_str(), "wb", &f), platform::CreateResult::kExists);
  EXPECT_NE(access(dir.File("target").c_str(), F_OK), 0);
}

TEST(Files, MoveFileNoReplaceNeverReplacesWhatIsThere) {
  testsupport::ScratchDir dir;
  testsupport::WriteFileBytes(dir.File("a"), "first", 5);
  testsupport::WriteFileBytes(dir.File("b"), "second", 6);
  EXPECT_FALSE(platform::MoveFileNoReplace(dir.File("a"), dir.File("b")));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("a")).size(), 5u);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("b")).size(), 6u) << "the file there is kept";
  ASSERT_EQ(symlink(dir.File("nowhere").c_str(), dir.File("dangling").c_str()), 0);
  EXPECT_FALSE(platform::MoveFileNoReplace(dir.File("a"), dir.File("dangling")));
  EXPECT_TRUE(platform::MoveFileNoReplace(dir.File("a"), dir.File("c")));
  EXPECT_FALSE(platform::NameExists(dir.File("a")));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("c")).size(), 5u);
  EXPECT_FALSE(platform::MoveFileNoReplace(dir.File("missing"), dir.File("d")));
  EXPECT_FALSE(platform::MoveFileNoReplace(dir.File("c"), dir.File("no/such/folder/c")));
}

// A file is written in place only when it has no other name: someone's hard link to another file (their notes)
// would change with it. A regular file with one name is written whole and cut to the new length.
TEST(Files, CopyIntoExistingFileWritesOnlyAFileWithOneName) {
  testsupport::ScratchDir dir;
  testsupport::WriteFileBytes(dir.File("page"), "page", 4);
  testsupport::WriteFileBytes(dir.File("notes"), "the notes", 9);
  ASSERT_EQ(link(dir.File("notes").c_str(), dir.File("linked").c_str()), 0);
  EXPECT_EQ(platform::CopyIntoExistingFile(dir.File("page").c_str(), dir.File("linked").c_str()), EMLINK);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("notes")).size(), 9u);
  ASSERT_EQ(unlink(dir.File("notes").c_str()), 0);
  EXPECT_EQ(platform::CopyIntoExistingFile(dir.File("page").c_str(), dir.File("linked").c_str()), 0);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("linked")).size(), 4u);
}

// True once threads threads of the process hold SIGINT back (as /proc tells), or false after about ten seconds.
bool HoldInterrupt(pid_t process, int threads) {
  const std::string tasks = "/proc/" + std::to_string(process) + "/task";
  for (int tries = 0; tries < 1000; ++tries) {
    int holding = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      std::ifstream status(task.path() / "status");
      std::string line;
      while (std::getline(status, line)) {
        if (line.rfind("SigBlk:", 0) != 0) continue;
        if ((std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1) ++holding;
      }
    }
    if (holding >= threads) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A second Ctrl-C that comes while a page is copied into an older file waits for the copy, whether the thread that
// copies takes it or another: the file is left with the whole new page, never half of each. The copy reads from a
// pipe, so that the signal surely comes during it.
TEST(Files, AnEndSignalWaitsForACopyIntoAnExistingFile) {
  for (const bool otherThread : {false, true}) {
    SCOPED_TRACE(otherThread ? "copied in another thread" : "copied in the thread that takes the signal");
    testsupport::ScratchDir dir;
    const std::string fifo = dir.File("page");
    const std::string target = dir.File("older");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    testsupport::WriteFileBytes(target, "an older page", 13);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::EndSignalWatcher watcher;
      std::promise<void> first;
      if (!watcher.Start([&](int) { first.set_value(); })) _exit(2);
      raise(SIGINT);
      if (first.get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) _exit(3);
      const auto copy = [&] { return platform::CopyIntoExistingFile(fifo.c_str(), target.c_str()); };
      if (!otherThread) _exit(copy() == 0 ? 0 : 4);
      std::future<int> copied = std::async(std::launch::async, copy);
      _exit(copied.get() == 0 ? 0 : 4);
    }
    // A child ended before it read all would end this program too.
    struct sigaction ignore = {};
    struct sigaction before = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    FILE* writer = std::fopen(fifo.c_str(), "wb");
    ASSERT_NE(writer, nullptr);
    // The watcher's thread and the one that copies.
    const bool held = HoldInterrupt(child, 2);
    kill(child, SIGINT);
    std::fputs("the new page, ", writer);
    std::fflush(writer);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::fputs("whole", writer);
    std::fclose(writer);
    sigaction(SIGPIPE, &before, nullptr);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(held);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "exit " << WEXITSTATUS(status);
    const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(target);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the new page, whole");
  }
}

// The longest name a folder's file system takes; NAME_MAX where there is no folder to ask.
TEST(Files, FileNameLimitIsTheFileSystems) {
  testsupport::ScratchDir dir;
  EXPECT_EQ(platform::FileNameLimit(dir.path()), static_cast<size_t>(pathconf(dir.path().c_str(), _PC_NAME_MAX)));
  EXPECT_EQ(platform::FileNameLimit(dir.File("missing/")), 255u);
}

TEST(Lock, CriticalSectionMayBeTakenAgainByItsHolder) {
  platform::CriticalSection section;
  int counter = 0;
  {
    platform::CriticalSectionLock outer(&section);
    platform::CriticalSectionLock inner(&section);
    ++counter;
  }
  std::thread t([&] {
    for (int i = 0; i < 1000; ++i) {
      platform::CriticalSectionLock lock(&section);
      ++counter;
    }
  });
  for (int i = 0; i < 1000; ++i) {
    platform::CriticalSectionLock lock(&section);
    ++counter;
  }
  t.join();
  EXPECT_EQ(counter, 2001);
}

// A program that ignores broken pipes for itself (both converters do) starts other programs (the desktop's
// opener, the power commands) with SIGPIPE at its default action: ignored signals pass through exec.
TEST(Process, ProgramsStartedGetTheDefaultActionOfBrokenPipes) {
  testsupport::ScratchDir dir;
  const std::string probe = dir.File("probe.sh");
  const std::string script = "#!/bin/sh\ngrep SigIgn /proc/self/status > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n";
  testsupport::WriteFileBytes(probe, script.data(), script.size());
  ASSERT_EQ(chmod(probe.c_str(), 0755), 0);
  struct sigaction ignore = {}, saved = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &saved), 0);
  struct Starter {
    const char* name;
    bool (*start)(const std::string& program, const std::string& out);
  };
  const Starter starters[] = {
      {"StartDetached", [](const std::string& p, const std::string& o) { return platform::StartDetached(p.c_str(), o); }},
      {"SpawnDetached", [](const std::string& p, const std::string& o) { return platform::SpawnDetached({p, o}); }},
  };
  for (const Starter& s : starters) {
    const std::string out = dir.File(std::string(s.name) + ".txt");
    ASSERT_TRUE(s.start(probe, out)) << s.name;
    std::string seen;
    for (int wait = 0; wait < 200 && seen.empty(); ++wait) {
      const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(out);
      seen.assign(bytes.begin(), bytes.end());
      if (seen.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    unsigned long long mask = ~0ULL;
    ASSERT_EQ(std::sscanf(seen.c_str(), "SigIgn: %llx", &mask), 1) << s.name << ": " << seen;
    EXPECT_EQ(mask & (1ULL << (SIGPIPE - 1)), 0u) << s.name << ": " << seen;
  }
  sigaction(SIGPIPE, &saved, nullptr);
}
