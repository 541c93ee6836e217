// The run log: its lines, the dated file, folders made on the way, and logging switched off.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "convert/ConverterFiles.h"
#include "gui/RunLog.h"
#include "gui/SettingsFile.h"
#include "WorkerFixtures.h"
#include "platform/Folders.h"
#include "support/TestSupport.h"

namespace {

platform::LocalTime Day(int year, int month, int day, int hour = 9, int minute = 5, int second = 0) {
  platform::LocalTime t{};
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

std::string ReadText(const std::string& path) {
  const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(RunLogTest, AppendsDatedLinesWithCrLfInOneFile) {
  testsupport::ScratchDir dir;
  for (const std::string& folder : {dir.File("logs/a/b"), dir.File("slash/")}) {
    RunLog log;
    log.Configure(1, folder);
    log.AppendLine(kLogTime, RunLog::TimeText(Day(2014, 3, 7)));
    log.AppendLine(kLogInput, "/in/a.pdf");
    log.AppendLine(kLogOutput, "/out/a0001 - a0003.tif");
    log.AppendLine(kLogState, "Completed");
    log.Flush(Day(2014, 3, 7, 23, 59, 59));
    EXPECT_TRUE(log.Buffer().empty());
    log.AppendLine(kLogState, "Failed");
    log.Flush(Day(2014, 3, 7));
    // After midnight the lines go to the file of the new day.
    log.AppendLine(kLogState, "Aborted");
    log.Flush(Day(2014, 3, 8, 0, 0, 1));

    const std::string base = folder.back() == '/' ? folder : folder + "/";
    EXPECT_EQ(ReadText(base + "2014_03_07.log"),
              "[Time]: 2014/03/07 9:05:00\r\n[Input]: /in/a.pdf\r\n[Output]: /out/a0001 - a0003.tif\r\n"
              "[State]: Completed\r\n[State]: Failed\r\n");
    EXPECT_EQ(ReadText(base + "2014_03_08.log"), "[State]: Aborted\r\n");
  }
}

TEST(RunLogTest, SwitchedOffItWritesNothingAndStillEmptiesItsLines) {
  testsupport::ScratchDir dir;
  for (int enabled : {0, 2, -1}) {
    RunLog log;
    log.Configure(enabled, dir.File("logs"));
    log.AppendLine(kLogState, "Completed");
    log.Flush(Day(2020, 1, 2));
    EXPECT_TRUE(log.Buffer().empty());
    EXPECT_FALSE(DirectoryExists(dir.File("logs"))) << enabled;
  }
}

TEST(RunLogTest, LongLinesAndAnUnwritableFolderAreHarmless) {
  testsupport::ScratchDir dir;
  const std::string blocker = dir.File("file");
  testsupport::WriteFileBytes(blocker, "x", 1);
  RunLog log;
  log.Configure(1, blocker + "/sub");  // a file stands where a folder should be
  log.AppendLine(kLogInput, std::string(5000, 'a'));
  log.Flush(Day(2020, 1, 2));
  EXPECT_TRUE(log.Buffer().empty());

  log.Configure(1, dir.path());
  log.AppendLine(kLogInput, std::string(5000, 'a'));
  log.Flush(Day(2020, 1, 2));
  EXPECT_EQ(ReadText(dir.File("2020_01_02.log")).size(), 5000u + 11u);
}

TEST(RunLogTest, AnEmptyFolderMeansTheProgramFolder) {
  RunLog log;
  log.Configure(1, "");
  EXPECT_EQ(log.FilePath(Day(2021, 12, 31)), GetProgramFolder() + "2021_12_31.log");
}

TEST(RunLogTest, AnUnwritableProgramFolderSendsTheLogToTheStateFolder) {
  // An installed program's folder is read-only: the log goes to the user's state folder, which is made when
  // the log is written.
  testsupport::ScratchDir dir;
  // Tests run as root, who may write into any folder that exists: one that does not stands for it.
  const std::string unwritable = dir.File("program/");
  ASSERT_NE(platform::CheckWritableFolder(unwritable), 0);
  {
    testsupport::ScopedEnv state("XDG_STATE_HOME", dir.File("state").c_str());
    EXPECT_EQ(DefaultLogFolder(dir.path() + "/"), dir.path() + "/") << "a writable program folder is kept";
    const std::string folder = DefaultLogFolder(unwritable);
    EXPECT_EQ(folder, dir.File("state") + "/vellumor/");
    RunLog log;
    log.Configure(1, folder);
    log.AppendLine(kLogInput, "a.pdf");
    log.Flush(Day(2022, 1, 2));
    EXPECT_EQ(ReadText(folder + "2022_01_02.log"), "[Input]: a.pdf\r\n");
  }
  testsupport::ScopedEnv state("XDG_STATE_HOME", nullptr);
  testsupport::ScopedEnv home("HOME", dir.File("home").c_str());
  EXPECT_EQ(DefaultLogFolder(unwritable), dir.File("home") + "/.local/state/vellumor/");
}

// A named pipe at the day's log name, or at the settings file's, is never waited on: the log's lines are dropped
// (and the buffer emptied) as for a file that cannot be opened, and the settings read as none.
TEST(RunLogTest, APipeAtTheLogsOrTheSettingsNameIsNeverWaitedOn) {
  testsupport::ScratchDir dir;
  const std::string logPipe = dir.File("2014_03_07.log");
  const std::string settingsPipe = dir.File("Settings.ini");
  ASSERT_EQ(mkfifo(logPipe.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(settingsPipe.c_str(), 0600), 0);
  RunLog log;
  log.Configure(1, dir.path());
  log.AppendLine(kLogState, "Completed");
  EXPECT_TRUE(workerfixtures::ReturnsWithoutWaitingOnPipes({logPipe}, [&] { log.Flush(Day(2014, 3, 7)); }))
      << "the log waited for a reader of the pipe";
  EXPECT_TRUE(log.Buffer().empty());
  std::string kept;
  EXPECT_TRUE(workerfixtures::ReturnsWithoutWaitingOnPipes(
      {settingsPipe}, [&] { kept = SettingsFile(settingsPipe).Text(setting::kLogPath); }))
      << "the settings waited for a writer to the pipe";
  EXPECT_EQ(kept, "");
}

// In a sticky folder everyone may write (as /tmp), a link at the day's log name is followed only when it is the
// runner's or the folder owner's, as the system's own guard has it whether or not the machine has that guard on:
// root's run drops its lines rather than make the target of another user's dangling link or add to root's notes
// that the link leads to. Outside such a folder a link is followed as before. A device at the log's name is
// dropped as a pipe is, and never opened.
TEST(RunLogTest, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  constexpr uid_t kNobody = 65534;
  constexpr uid_t kFolderOwner = 2001;
  struct Case {
    const char* what;
    uid_t linkOwner;
    uid_t folderOwner;
    mode_t folderMode;
    bool existing;  // the link leads to root's notes, else nowhere yet
    bool followed;
  } cases[] = {
      {"another user's dangling link", kNobody, 0, 01777, false, false},
      {"another user's link to root's notes", kNobody, 0, 01777, true, false},
      {"the runner's own link", 0, 0, 01777, false, true},
      {"the folder owner's link", kFolderOwner, kFolderOwner, 01777, true, true},
      {"another user's link in a folder without the sticky bit", kNobody, 0, 0777, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScratchDir dir;
    const std::string shared = dir.File("shared/");
    ASSERT_TRUE(platform::CreateFolder(shared));
    ASSERT_EQ(chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
    const std::string target = dir.File("notes.log");
    if (c.existing) testsupport::WriteFileBytes(target, "root's notes\n", 13);
    const std::string link = shared + "2014_03_07.log";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    RunLog log;
    log.Configure(1, shared);
    log.AppendLine(kLogState, "Completed");
    log.Flush(Day(2014, 3, 7));
    EXPECT_TRUE(log.Buffer().empty());
    const std::string notes = c.existing ? "root's notes\n" : "";
    if (c.followed) {
      EXPECT_EQ(ReadText(target), notes + "[State]: Completed\r\n");
    } else {
      EXPECT_EQ(platform::NameExists(target), c.existing);
      if (c.existing) {
        EXPECT_EQ(ReadText(target), notes);
      }
    }
    struct stat st = {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }

  testsupport::ScratchDir dir;
  const std::string device = dir.File("2014_03_07.log");
  if (!testsupport::MakeSpecialFile(device, testsupport::SpecialFile::kDevice, 0, 0666)) return;
  const testsupport::OpenWatch watch(device);
  ASSERT_TRUE(watch.Watching());
  RunLog log;
  log.Configure(1, dir.path());
  log.AppendLine(kLogState, "Completed");
  log.Flush(Day(2014, 3, 7));
  EXPECT_TRUE(log.Buffer().empty());
  EXPECT_FALSE(watch.Opened()) << "the device at the log's name was opened";
}

}  // namespace
