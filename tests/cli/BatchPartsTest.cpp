// The pieces of the batch that need no converter: page lists, free output names, mirrored folders, the output
// folder check, input expansion over a folder tree and the report file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "cli/BatchRunner.h"
#include "cli/InputExpander.h"
#include "cli/Messages.h"
#include "cli/PageList.h"
#include "cli/ReportFile.h"
#include "platform/Time.h"
#include "support/TestSupport.h"

namespace {

void Touch(const std::string& path, const std::string& text = "x") {
  testsupport::WriteFileBytes(path, text.data(), text.size());
}

std::string ReadText(const std::string& path) {
  const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<int32_t> Pages(const std::string& selection, int32_t count, bool* ok = nullptr) {
  PageList list;
  const bool built = list.Build(selection, count);
  if (ok) *ok = built;
  std::vector<int32_t> pages;
  for (int32_t page = list.Next(); page != 0; page = list.Next()) pages.push_back(page);
  EXPECT_EQ(static_cast<int32_t>(pages.size()), list.Count()) << selection;
  return pages;
}

struct Captured {
  std::ostringstream out;
  std::ostringstream err;
  Messages messages{out, err};
};

TEST(PageList, SelectionsGiveTheirPagesInOrder) {
  using V = std::vector<int32_t>;
  EXPECT_EQ(Pages("", 4), (V{1, 2, 3, 4}));
  EXPECT_EQ(Pages("first", 4), (V{1}));
  EXPECT_EQ(Pages("LAST", 4), (V{4}));
  EXPECT_EQ(Pages("even", 5), (V{2, 4}));
  EXPECT_EQ(Pages("Odd", 5), (V{1, 3, 5}));
  EXPECT_EQ(Pages("even", 1), V{});
  EXPECT_EQ(Pages("3,1", 5), (V{3, 1}));
  EXPECT_EQ(Pages("2,2", 5), (V{2, 2}));
  EXPECT_EQ(Pages("9-", 5), (V{5}));
  EXPECT_EQ(Pages("", 0), V{});
  bool ok = true;
  EXPECT_EQ(Pages("abc", 5, &ok), V{});
  EXPECT_FALSE(ok);
}

TEST(PageList, AHugeListIsWalkedWithoutBeingStored) {
  PageList list;
  ASSERT_TRUE(list.Build("1-,1-,1-,1-", 100000000));
  EXPECT_EQ(list.Count(), 400000000);
  EXPECT_EQ(list.Next(), 1);
}

TEST(OutputNames, ExistingNamesGetTheNextFreeNumber) {
  testsupport::ScratchDir dir;
  const std::string page = dir.File("a0001.png");
  EXPECT_EQ(BatchRunner::ResolveOutputName(page, false), page);
  Touch(page);
  EXPECT_EQ(BatchRunner::ResolveOutputName(page, false), dir.File("a0001_001.png"));
  EXPECT_EQ(BatchRunner::ResolveOutputName(page, true), page);
  Touch(dir.File("a0001_001.png"));
  // A folder or a dangling link under a name takes it as surely as a file.
  mkdir(dir.File("a0001_002.png").c_str(), 0777);
  ASSERT_EQ(symlink("nowhere", dir.File("a0001_003.png").c_str()), 0);
  EXPECT_EQ(BatchRunner::ResolveOutputName(page, false), dir.File("a0001_004.png"));
  // Only the last extension counts; a name without one gets the number at its end.
  Touch(dir.File("v1.2.tif"));
  EXPECT_EQ(BatchRunner::FindFreeName(dir.File("v1.2.tif")), dir.File("v1.2_001.tif"));
  EXPECT_EQ(BatchRunner::FindFreeName(dir.File("plain")), dir.File("plain_001"));
}

TEST(OutputNames, ExtensionsFollowTheConverter) {
  EXPECT_EQ(BatchRunner::FormatExtensionWithDot(4), ".png");
  EXPECT_EQ(BatchRunner::FormatExtensionWithDot(11), ".jp2");
  EXPECT_EQ(BatchRunner::FormatExtensionWithDot(38), ".VICAR");
}

TEST(OutputNames, MirroringReplacesOnlyTheLeadingInputFolder) {
  EXPECT_EQ(BatchRunner::MirroredFolder("/in/a/b/", "/in/", "/out/"), "/out/a/b/");
  EXPECT_EQ(BatchRunner::MirroredFolder("/in/", "/in/", "/out/"), "/out/");
  // The input folder's path occurs again further down: that part stays.
  EXPECT_EQ(BatchRunner::MirroredFolder("/data/in/x/data/in/", "/data/in/", "/o/"), "/o/x/data/in/");
}

TEST(OutputFolder, IsOrCanBeMadeAWritableFolder) {
  testsupport::ScratchDir dir;
  CommandLineSettings settings;
  Captured c;
  ReportFile report;
  BatchRunner batch(settings, c.messages, report);
  EXPECT_EQ(batch.CheckOutputFolder(), OutputFolderCheck::kNone);

  settings.outputFolder = dir.File("new/deeper");
  EXPECT_EQ(batch.CheckOutputFolder(), OutputFolderCheck::kValid);
  EXPECT_EQ(settings.outputFolder, dir.File("new/deeper/"));
  struct stat st;
  EXPECT_EQ(stat(dir.File("new/deeper").c_str(), &st), 0);

  // Relative to the current folder.
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  settings.outputFolder = "rel/./x/../y";
  EXPECT_EQ(batch.CheckOutputFolder(), OutputFolderCheck::kValid);
  EXPECT_EQ(chdir(old), 0);
  EXPECT_EQ(settings.outputFolder, dir.File("rel/y/"));

  Touch(dir.File("file"));
  for (const std::string& bad : {dir.File("file"), dir.File("file/sub")}) {
    settings.outputFolder = bad;
    c.err.str("");
    EXPECT_EQ(batch.CheckOutputFolder(), OutputFolderCheck::kInvalid) << bad;
    EXPECT_NE(c.err.str().find("Vellumor Command Line: Invalid output path."), std::string::npos) << c.err.str();
  }
}

class InputTree : public ::testing::Test {
 protected:
  void SetUp() override {
    in_ = dir_.File("in") + "/";
    mkdir(in_.c_str(), 0777);
    mkdir((in_ + "sub").c_str(), 0777);
    mkdir((in_ + "sub/deeper").c_str(), 0777);
    mkdir((in_ + "empty").c_str(), 0777);
    Touch(in_ + "b.pdf");
    Touch(in_ + "A.PDF");
    Touch(in_ + "notes.txt");
    Touch(in_ + "sub/c.pdf");
    Touch(in_ + "sub/deeper/d.Pdf");
    // A link back up the tree, a folder named like a PDF and a pipe named like one.
    ASSERT_EQ(symlink("..", (in_ + "sub/loop").c_str()), 0);
    mkdir((in_ + "folder.pdf").c_str(), 0777);
    ASSERT_EQ(mkfifo((in_ + "pipe.pdf").c_str(), 0666), 0);
  }

  std::vector<std::string> Expand(bool subfolders, const std::vector<std::string>& items, int32_t* failed = nullptr) {
    InputExpander expander(subfolders, c_.messages);
    for (const std::string& item : items) expander.ExpandInputs(item);
    std::vector<std::string> found;
    // Paths and tags below the scratch folder, as "path tag".
    const size_t top = dir_.path().size();
    for (const PdfEntry& pdf : expander.Pdfs()) {
      found.push_back(pdf.path.substr(top) + " " + (pdf.tag.empty() ? "" : pdf.tag.substr(top)));
    }
    if (failed) *failed = expander.FailedItems();
    return found;
  }

  testsupport::ScratchDir dir_;
  std::string in_;
  Captured c_;
};

TEST_F(InputTree, FolderGivesItsOwnPdfsInNameOrder) {
  EXPECT_EQ(Expand(false, {in_}), (std::vector<std::string>{"/in/A.PDF /in/", "/in/b.pdf /in/"}));
}

TEST_F(InputTree, SubfoldersComeAfterTheFolderAndALoopIsWalkedOnce) {
  const std::vector<std::string> found = Expand(true, {dir_.File("in")});
  EXPECT_EQ(found, (std::vector<std::string>{"/in/A.PDF /in/", "/in/b.pdf /in/", "/in/sub/c.pdf /in/",
                                             "/in/sub/deeper/d.Pdf /in/"}));
}

TEST_F(InputTree, FilesNamedDirectlyHaveNoTagAndKeepTheirOrder) {
  int32_t failed = -1;
  const std::vector<std::string> found = Expand(false, {in_ + "sub/c.pdf", in_ + "A.PDF", in_ + "sub/c.pdf"}, &failed);
  EXPECT_EQ(found, (std::vector<std::string>{"/in/sub/c.pdf ", "/in/A.PDF ", "/in/sub/c.pdf "}));
  EXPECT_EQ(failed, 0);
}

TEST_F(InputTree, ItemsThatNameNothingToConvertAreToldAndCounted) {
  int32_t failed = 0;
  const std::vector<std::string> found =
      Expand(false, {in_ + "missing.pdf", in_ + "notes.txt", in_ + "pipe.pdf", in_ + "empty", in_ + "b.pdf"}, &failed);
  EXPECT_EQ(found, (std::vector<std::string>{"/in/b.pdf "}));
  EXPECT_EQ(failed, 3);
  const std::string err = c_.err.str();
  EXPECT_NE(err.find("Input not found: " + in_ + "missing.pdf"), std::string::npos) << err;
  EXPECT_NE(err.find("notes.txt"), std::string::npos) << err;
  EXPECT_NE(err.find("No PDF files in the folder " + in_ + "empty/"), std::string::npos) << err;
  EXPECT_TRUE(c_.out.str().empty());
}

TEST(ReportFile, LinesEndWithCrLfAndRunsAppend) {
  testsupport::ScratchDir dir;
  Captured c;
  ReportFile report;
  report.AppendLine("[vellumor]");
  report.AppendLine("Count=0");
  EXPECT_EQ(report.Text(), "[vellumor]\r\nCount=0\r\n");
  const std::string path = dir.File("logs/deep/run.log");
  EXPECT_EQ(report.Write(path, "", c.messages), path);
  EXPECT_TRUE(report.Text().empty());
  report.AppendLine("second");
  report.Write(path, "", c.messages);
  EXPECT_EQ(ReadText(path), "[vellumor]\r\nCount=0\r\nsecond\r\n");
  EXPECT_TRUE(c.err.str().empty());
}

TEST(ReportFile, DatedFileBesideTheProgramElseInTheStateFolder) {
  testsupport::ScratchDir dir;
  Captured c;
  const std::string name = ReportFile::DatedName(platform::CurrentLocalTime());
  EXPECT_EQ(ReportFile::DatedName({2024, 3, 7, 0, 0, 0, 0, 0}), "2024_03_07.log");

  ReportFile report;
  report.AppendLine("one");
  EXPECT_EQ(report.Write("", dir.path() + "/", c.messages), dir.File(name));
  EXPECT_TRUE(c.err.str().empty());

  // A program folder that cannot hold files: the report goes to the state folder, with a warning.
  Touch(dir.File("notafolder"));
  testsupport::ScopedEnv state("XDG_STATE_HOME", dir.File("state").c_str());
  report.AppendLine("two");
  EXPECT_EQ(report.Write("", dir.File("notafolder/"), c.messages), dir.File("state/vellumor/" + name));
  EXPECT_EQ(ReadText(dir.File("state/vellumor/" + name)), "two\r\n");
  EXPECT_NE(c.err.str().find("the report is in " + dir.File("state/vellumor/" + name)), std::string::npos)
      << c.err.str();

  // A relative state folder is ignored in favour of the home folder's.
  testsupport::ScopedEnv relative("XDG_STATE_HOME", "relative");
  testsupport::ScopedEnv home("HOME", dir.File("home").c_str());
  EXPECT_EQ(ReportFile::StateFolder(), dir.File("home/.local/state/vellumor/"));

  // Nowhere to write: told, not silent.
  c.err.str("");
  report.AppendLine("three");
  EXPECT_EQ(report.Write(dir.File("notafolder/x.log"), "", c.messages), "");
  EXPECT_NE(c.err.str().find("could not be written"), std::string::npos);
}

// A named pipe at the report's name (given with -l, or at the dated name in the program folder) is not opened: the
// open would wait for a reader, and the run with it. The report goes where it would go when that name could not
// be written, with a warning that says why.
TEST(ReportFile, ANamedPipeAtItsNameIsNotOpened) {
  testsupport::ScratchDir dir;
  const std::string name = ReportFile::DatedName(platform::CurrentLocalTime());
  ASSERT_EQ(mkdir(dir.File("program").c_str(), 0755), 0);
  for (const std::string& pipe : {dir.File("given.log"), dir.File("program/" + name)}) {
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  }
  testsupport::ScopedEnv state("XDG_STATE_HOME", dir.File("state").c_str());
  Captured c;
  ReportFile report;
  const auto write = [&](const std::string& path, const std::string& programFolder, const std::string& pipe) {
    report.AppendLine("line");
    auto written = std::async(std::launch::async, [&] { return report.Write(path, programFolder, c.messages); });
    if (written.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // Let the open that waits go on, so that the test ends.
      ADD_FAILURE() << "the report's open waits on the pipe " << pipe;
      const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
      written.wait();
      if (reader >= 0) close(reader);
    }
    return written.get();
  };
  EXPECT_EQ(write(dir.File("given.log"), "", dir.File("given.log")), "");
  EXPECT_NE(c.err.str().find("The report file " + dir.File("given.log") + " could not be written (not a regular file)"),
            std::string::npos)
      << c.err.str();
  EXPECT_EQ(write("", dir.File("program/"), dir.File("program/" + name)), dir.File("state/vellumor/" + name));
  EXPECT_NE(c.err.str().find("The program folder is not writable (not a regular file)"), std::string::npos)
      << c.err.str();
  EXPECT_EQ(ReadText(dir.File("state/vellumor/" + name)), "line\r\n");
}

// A device at the report's name is looked at, not opened (opening one may set something off), and the report goes
// where it would go when that name could not be written: nowhere, with a warning, for a name given with -l.
TEST(ReportFile, ADeviceAtItsNameIsNeverOpened) {
  testsupport::ScratchDir dir;
  const std::string device = dir.File("given.log");
  if (!testsupport::MakeSpecialFile(device, testsupport::SpecialFile::kDevice, 0, 0666)) {
    GTEST_SKIP() << "no device can be made here";
  }
  const testsupport::OpenWatch watch(device);
  ASSERT_TRUE(watch.Watching());
  Captured c;
  ReportFile report;
  report.AppendLine("line");
  EXPECT_EQ(report.Write(device, "", c.messages), "");
  EXPECT_NE(c.err.str().find("The report file " + device + " could not be written (not a regular file)"),
            std::string::npos)
      << c.err.str();
  EXPECT_FALSE(watch.Opened()) << "the device at the report's name was opened";
}

}  // namespace
