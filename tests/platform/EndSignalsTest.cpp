// The end signals turned into a call: each of SIGTERM, SIGINT and SIGHUP reaches the callback instead of ending
// the process, Stop gives them their default action back, and a second signal while ending ends at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "platform/EndSignals.h"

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

}  // namespace
