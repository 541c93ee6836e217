// A worker run in a child process of the test: as another user (nobody), or with the end signals taken as the
// windowed program takes them (the first raises the stop flag, a second ends the process at once after removing
// what the run left unfinished), so that a test can send them and see what the run leaves behind.
#pragma once

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/EndSignals.h"
#include "support/TestSupport.h"

namespace workerprocess {

constexpr uid_t kNobody = 65534;

struct Options {
  bool asNobody = false;
  // Raised by the first end signal, when given.
  std::atomic<int>* stop = nullptr;
  // TMPDIR of the child, when given.
  std::string tmp;
};

class Child {
 public:
  // Starts body in a child process; what it returns comes back through a pipe.
  Child(const std::function<std::string()>& body, const Options& options) {
    int ends[2] = {-1, -1};
    if (pipe(ends) != 0) return;
    pid_ = fork();
    if (pid_ != 0) {
      close(ends[1]);
      read_ = ends[0];
      return;
    }
    close(ends[0]);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!options.tmp.empty()) setenv("TMPDIR", options.tmp.c_str(), 1);
    if (options.asNobody && (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
                             setresuid(kNobody, kNobody, kNobody) != 0)) {
      _exit(99);
    }
    platform::EndSignalWatcher watcher;
    if (options.stop) watcher.Start([stop = options.stop](int) { stop->store(1); });
    const std::string text = body();
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = write(ends[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  ~Child() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (read_ >= 0) close(read_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }

  // Waits for the end of the child (killed when it has not ended within the bound, which only a hung run meets):
  // its wait status, and what its body returned in *text.
  int Wait(std::string* text = nullptr) {
    std::string got;
    int status = -1;
    bool ended = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (pid_ > 0 && !ended) {
      pollfd ready = {read_, POLLIN, 0};
      if (read_ >= 0 && poll(&ready, 1, 10) > 0) {
        char buffer[4096];
        const ssize_t n = read(read_, buffer, sizeof buffer);
        if (n > 0) {
          got.append(buffer, static_cast<size_t>(n));
          continue;
        }
        close(read_);
        read_ = -1;
      } else if (read_ < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ended = waitpid(pid_, &status, WNOHANG) == pid_;
      if (!ended && std::chrono::steady_clock::now() > end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        ended = true;
      }
    }
    // What the child wrote just before it ended.
    char buffer[4096];
    for (ssize_t n; read_ >= 0 && (n = read(read_, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
    waited_ = true;
    if (text) *text = got;
    return status;
  }

  // Sends signal and waits until the child has taken it (it is no longer pending), so that the next one sent is
  // a signal of its own, not one merged with this one.
  bool SendAndWaitTaken(int signal) const {
    kill(pid_, signal);
    const unsigned long long bit = 1ull << (signal - 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end) {
      const std::vector<unsigned char> bytes = testsupport::ReadFileBytes("/proc/" + std::to_string(pid_) + "/status");
      const std::string status(bytes.begin(), bytes.end());
      bool pending = false;
      for (const char* field : {"\nSigPnd:", "\nShdPnd:"}) {
        const size_t at = status.find(field);
        if (at != std::string::npos && (std::strtoull(status.c_str() + at + 8, nullptr, 16) & bit) != 0) {
          pending = true;
        }
      }
      if (!pending) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  int read_ = -1;
  bool waited_ = false;
};

// Waits until ready() holds; false after the bound, which only a run that never gets there meets.
inline bool WaitUntil(const std::function<bool()>& ready) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// True once the outside library has been handed its TIFF: it lies in TMPDIR tmp.
inline bool OutsideLibraryCalled(const std::string& tmp) {
  for (const std::string& file : testsupport::RelativeFilesUnder(tmp)) {
    if (file.starts_with("kestrune")) return true;
  }
  return false;
}

// Runs go in a child that takes the end signals as the windowed program does (the first raises stop), with TMPDIR
// tmp; once held() holds, sends it two TERMs, the second once the first was taken. The child's wait status; a
// failure of the test when it was never held.
inline int EndTwiceWhenHeld(const std::function<void()>& go, std::atomic<int>* stop, const std::string& tmp,
                            const std::function<bool()>& held) {
  Options options;
  options.stop = stop;
  options.tmp = tmp;
  Child child(
      [&] {
        go();
        return std::string();
      },
      options);
  if (!WaitUntil(held)) {
    ADD_FAILURE() << "the run was never held";
    return -1;
  }
  EXPECT_TRUE(child.SendAndWaitTaken(SIGTERM));
  EXPECT_TRUE(child.SendAndWaitTaken(SIGTERM));
  return child.Wait();
}

}  // namespace workerprocess
