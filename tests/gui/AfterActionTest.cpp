// The actions after a run and the platform pieces the windowed program leans on: the commands behind the power
// actions (never run here), the single-instance lock and the path helpers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/AfterAction.h"
#include "gui/PathHelpers.h"
#include "gui/RunLog.h"
#include "platform/Autostart.h"
#include "platform/Desktop.h"
#include "platform/InstanceLock.h"
#include "support/TestSupport.h"

namespace {

// Records what would have been done.
class RecordingDesktop : public platform::DesktopServices {
 public:
  bool Open(const std::string& target) override {
    calls.push_back("open " + target);
    return true;
  }
  bool Power(platform::PowerAction action) override {
    std::string line = "power";
    for (const std::string& word : platform::PowerCommand(action)) line += " " + word;
    calls.push_back(line);
    return true;
  }
  std::vector<std::string> calls;
};

TEST(AfterActionTest, EachActionDoesItsOneThing) {
  testsupport::ScopedEnv session("XDG_SESSION_ID", "c7");
  struct Case {
    int32_t action;
    const char* folder;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {0, "/out/", {}},
      {1, "/out/", {"power systemctl poweroff"}},
      {2, "/out/", {"power systemctl suspend"}},
      {3, "/out/", {"power systemctl reboot"}},
      {4, "/out/", {"power loginctl terminate-session c7"}},
      {5, "/out/", {"end program"}},
      {6, "/out/", {"open /out/"}},
      {6, "", {}},
      {7, "/out/", {}},
      {-1, "/out/", {}},
  };
  for (const Case& c : cases) {
    RecordingDesktop desktop;
    PerformAfterAction(c.action, c.folder, desktop, [&] { desktop.calls.push_back("end program"); });
    EXPECT_EQ(desktop.calls, c.calls) << c.action;
  }
}

TEST(AfterActionTest, LogOffWithoutASessionEndsTheUsersSessions) {
  testsupport::ScopedEnv session("XDG_SESSION_ID", nullptr);
  const std::vector<std::string> command = platform::PowerCommand(platform::PowerAction::kLogOff);
  ASSERT_EQ(command.size(), 3u);
  EXPECT_EQ(command[1], "terminate-user");
}

// Notes, for each action, whether the run's log was on disk when it ran.
class LogCheckingDesktop : public RecordingDesktop {
 public:
  explicit LogCheckingDesktop(std::string logs) : logs_(std::move(logs)) {}
  bool Logged() const {
    const std::vector<std::string> files = testsupport::RelativeFilesUnder(logs_);
    if (files.size() != 1) return false;
    const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(logs_ + "/" + files[0]);
    return std::string(bytes.begin(), bytes.end()) == "[Input]: /in/a.pdf\r\n";
  }
  bool Open(const std::string& target) override {
    EXPECT_TRUE(Logged());
    return RecordingDesktop::Open(target);
  }
  bool Power(platform::PowerAction action) override {
    EXPECT_TRUE(Logged());
    return RecordingDesktop::Power(action);
  }

 private:
  std::string logs_;
};

// The run's log is on disk before any action that may end the program or the session; "Exit Program" asks the
// window to close (which writes the settings) and never ends the process itself. A stopped run takes no action
// and still writes its log, as does a run without a desktop.
TEST(AfterActionTest, TheRunsLogIsWrittenBeforeItsAction) {
  testsupport::ScopedEnv session("XDG_SESSION_ID", "c7");
  struct Case {
    int32_t action;
    bool due;
    bool desktop;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {1, true, true, {"power systemctl poweroff"}},
      {2, true, true, {"power systemctl suspend"}},
      {3, true, true, {"power systemctl reboot"}},
      {4, true, true, {"power loginctl terminate-session c7"}},
      {5, true, true, {"end program"}},
      {6, true, true, {"open /out/"}},
      {0, true, true, {}},
      {5, false, true, {}},
      {5, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.action) + (c.due ? "" : " stopped") + (c.desktop ? "" : " without a desktop"));
    testsupport::ScratchDir dir;
    RunLog log;
    log.Configure(1, dir.File("logs"));
    log.AppendLine(kLogInput, "/in/a.pdf");
    LogCheckingDesktop desktop(dir.File("logs"));
    EndRun(log, c.due, c.action, "/out/", c.desktop ? &desktop : nullptr, [&] {
      EXPECT_TRUE(desktop.Logged());
      desktop.calls.push_back("end program");
    });
    EXPECT_EQ(desktop.calls, c.calls);
    EXPECT_TRUE(desktop.Logged());
    EXPECT_TRUE(log.Buffer().empty());
  }
}

// Lock names of this test run only: the lock files live in /tmp, shared with every other run on the machine.
std::string LockName(const std::string& what) { return "vellumor-" + what + "-" + std::to_string(getpid()); }

TEST(InstanceLockTest, OnlyOneHolderAtATime) {
  const std::string name = LockName("lock");
  {
    platform::InstanceLock first;
    ASSERT_TRUE(first.Acquire(name));
    platform::InstanceLock second;
    EXPECT_FALSE(second.Acquire(name));
    EXPECT_TRUE(second.HeldElsewhere());
    platform::InstanceLock other;
    EXPECT_TRUE(other.Acquire(LockName("other"))) << "another program's name is another lock";
    std::remove(platform::InstanceLock::LockPath(LockName("other")).c_str());
  }
  platform::InstanceLock later;
  EXPECT_TRUE(later.Acquire(name)) << "the lock ends with its holder";
  std::remove(platform::InstanceLock::LockPath(name).c_str());
}

TEST(InstanceLockTest, OneLockPerUserWhateverTheEnvironmentReleasedByADeadHolder) {
  const std::string name = LockName("env");
  const std::string expected = "/tmp/" + name + "-" + std::to_string(getuid()) + ".lock";
  testsupport::ScratchDir dir;
  {
    testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    testsupport::ScopedEnv temp("TMPDIR", dir.path().c_str());
    EXPECT_EQ(platform::InstanceLock::LockPath(name), expected);
  }
  {
    testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    testsupport::ScopedEnv temp("TMPDIR", nullptr);
    EXPECT_EQ(platform::InstanceLock::LockPath(name), expected);
  }

  // A copy started in a session takes the lock; one started without the session's variables finds it held,
  // and takes it once the first has died without a word.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    platform::InstanceLock held;
    const char answer = held.Acquire(name) ? 'y' : 'n';
    (void)!write(ready[1], &answer, 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  EXPECT_EQ(answer, 'y');
  testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  platform::InstanceLock second;
  EXPECT_FALSE(second.Acquire(name));
  EXPECT_TRUE(second.HeldElsewhere());
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(second.Acquire(name));
  std::remove(expected.c_str());
}

TEST(PathHelpersTest, FoldersEndWithASlash) {
  testsupport::ScopedEnv home("HOME", "/home/someone/");
  EXPECT_EQ(MakeDefaultOutputRoot("/Vellumor Converter/"), "/home/someone/Kestrune/Vellumor Converter/");
  EXPECT_EQ(WithTrailingSlash("/a"), "/a/");
  EXPECT_EQ(WithTrailingSlash("/a/"), "/a/");
  EXPECT_EQ(WithTrailingSlash(""), "");
  const std::string folder = MakeProgramPath("");
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(MakeProgramPath("help.html"), folder + "help.html");
}

}  // namespace

namespace {

TEST(AutostartTest, TheSwitchWritesAndRemovesTheEntry) {
  testsupport::ScratchDir dir;
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.File("config").c_str());
  const std::string entry = dir.File("config/autostart/vellumor.desktop");
  EXPECT_EQ(platform::AutostartEntryPath("vellumor"), entry);
  ASSERT_TRUE(platform::SetAutostart("vellumor", "Vellumor Converter", "/opt/my apps/vellumor", true));
  const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(entry);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("Name=Vellumor Converter\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Exec=\"/opt/my apps/vellumor\"\n"), std::string::npos) << text;
  EXPECT_TRUE(platform::SetAutostart("vellumor", "Vellumor Converter", "/opt/my apps/vellumor", false));
  EXPECT_TRUE(testsupport::ReadFileBytes(entry).empty());
  EXPECT_TRUE(platform::SetAutostart("vellumor", "Vellumor Converter", "", false)) << "nothing to remove is fine";
  EXPECT_EQ(platform::QuoteForExec("/a\"b$c\\d%e\nf"), "\"/a\\\"b\\$c\\\\d%%ef\"");
}

}  // namespace
