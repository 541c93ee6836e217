// A process started without some of its standard descriptors gets the null device on each that was closed, and
// keeps the ones it had; the descriptors it makes next lie above them. Without a null device the gap is held by
// a descriptor that reads and writes nothing. Each case runs in a child, whose descriptors it may close.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>
#include <vector>

#include "platform/StandardDescriptors.h"

namespace {

// What a descriptor is after the call: "null", "kept" (the file it had before), "inert" (open, but reads and writes
// fail) or "closed".
std::string Describe(int fd, const struct stat& nullDevice, const struct stat& kept) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno == EBADF ? "closed" : "unknown";
  if (S_ISCHR(st.st_mode) && st.st_rdev == nullDevice.st_rdev) return "null";
  if (st.st_dev == kept.st_dev && st.st_ino == kept.st_ino) return "kept";
  char byte = 0;
  if (write(fd, "x", 1) < 0 && read(fd, &byte, 1) < 0) return "inert";
  return "other";
}

// In a child: descriptors 0 to 2 on a file of its own, those in closed closed, the null device hidden when asked,
// then the call. Its report: the call's result, what 0, 1 and 2 are, and the number a new pipe gets, as
// "1 null kept kept above"; "skip" when the null device could not be hidden.
std::string RunCase(const std::vector<int>& closed, bool hideNullDevice, const std::string& scratch) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    struct stat nullDevice = {}, kept = {};
    stat("/dev/null", &nullDevice);
    const int file = open(scratch.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    fstat(file, &kept);
    for (int fd = 0; fd <= 2; ++fd) dup2(file, fd);
    close(file);
    for (int fd : closed) close(fd);
    std::string text;
    if (hideNullDevice) {
      // A private mount table with an empty /dev, as in a bare chroot.
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("none", "/dev", "tmpfs", 0, "size=16k") != 0) {
        text = "skip";
      }
    }
    if (text.empty()) {
      text.push_back(platform::OpenStandardDescriptors() ? '1' : '0');
      for (int fd = 0; fd <= 2; ++fd) {
        text += ' ';
        text += Describe(fd, nullDevice, kept);
      }
      int next[2];
      text += pipe(next) != 0 ? " none" : next[0] > 2 && next[1] > 2 ? " above" : " below";
    }
    if (write(report[1], text.data(), text.size()) < 0) _exit(2);
    _exit(0);
  }
  close(report[1]);
  std::string text;
  char buffer[256];
  ssize_t got;
  while ((got = read(report[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

TEST(StandardDescriptorsTest, ClosedOnesGetTheNullDeviceAndOpenOnesAreKept) {
  char scratch[] = "/tmp/vellumor-descriptors-XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  const std::string file = std::string(scratch) + "/std";
  struct Case {
    std::vector<int> closed;
    const char* expected;
  };
  const Case cases[] = {
      {{}, "1 kept kept kept above"},
      {{0}, "1 null kept kept above"},
      {{1}, "1 kept null kept above"},
      {{2}, "1 kept kept null above"},
      {{1, 2}, "1 kept null null above"},  // >&- 2>&-
      {{0, 2}, "1 null kept null above"},  // <&- 2>&-
      {{0, 1, 2}, "1 null null null above"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunCase(c.closed, false, file), c.expected) << testing::PrintToString(c.closed);
  }
  const std::string bare = RunCase({1, 2}, true, file);
  if (bare == "skip") {
    // Said without gtest's skip mark, which would count the whole test as skipped though its other cases ran.
    std::cout << "note: the case without a null device is not run: no private mount table here\n";
  } else {
    EXPECT_EQ(bare, "1 kept inert inert above");
  }
  unlink(file.c_str());
  rmdir(scratch);
}

}  // namespace
