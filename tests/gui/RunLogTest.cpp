// The run log: its lines, the dated file, folders made on the way, and logging switched off.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
