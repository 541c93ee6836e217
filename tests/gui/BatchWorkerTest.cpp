// The file list's batch run over corpus PDFs: outputs that Pillow reads, end states and log lines, the stop flag
// between pages, the if-exists policies, over-long paths and page selections.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "WorkerFixtures.h"
#include "WorkerProcess.h"
#include "convert/ConverterFiles.h"
#include "convert/OutsideConverter.h"
#include "gui/BatchWorker.h"
#include "platform/Folders.h"
#include "support/TestSupport.h"

namespace {

std::string Sample(const std::string& relative) {
  return testsupport::SharedDir() + "/corpus/sample-files/" + relative;
}

const char* const kOnePage = "001-trivial/minimal-document.pdf";
const char* const kFourPages = "004-pdflatex-4-pages/pdflatex-4-pages.pdf";
const char* const kSixPages = "007-imagemagick-images/imagemagick-images.pdf";
const char* const kEncrypted = "005-libreoffice-writer-password/libreoffice-writer-password.pdf";

// Records the rows' texts; can raise the stop flag when a row first reports progress.
class RecordingObserver : public BatchObserver {
 public:
  explicit RecordingObserver(std::atomic<int>& stop) : stop_(stop) {}
  void SelectRow(int row) override { selected.push_back(row); }
  void SetStatusText(int row, const std::string& text) override {
    if (static_cast<int>(status.size()) <= row) status.resize(row + 1);
    status[row].push_back(text);
    if (row == stopAtRow && text != "Completed") stop_.store(1);
    if (onStatus) onStatus(text);
  }
  std::string AskSaveName(const std::string& existing, int32_t) override {
    asked.push_back(existing);
    // The window gives the question up when the program is asked to end while its dialog is open.
    if (endWhenAsked) {
      stop_.store(1);
      return "";
    }
    if (picks.empty()) return answer;
    const std::string pick = picks.front();
    picks.erase(picks.begin());
    return pick;
  }
  bool ConfirmReplace(const std::string& path) override {
    confirmAsked.push_back(path);
    const bool yes = !replies.empty() && replies.front();
    if (!replies.empty()) replies.erase(replies.begin());
    return yes;
  }
  void SetImagesText(int row, const std::string& text) override { images.push_back({row, text}); }
  std::string Last(int row) const {
    return row < static_cast<int>(status.size()) && !status[row].empty() ? status[row].back() : "";
  }

  std::vector<int> selected;
  std::vector<std::vector<std::string>> status;
  std::vector<std::string> asked;
  std::vector<std::pair<int, std::string>> images;
  std::string answer;
  // The save dialog's answers in turn (then answer), and the replies to the replace questions (then "no").
  std::vector<std::string> picks;
  std::vector<bool> replies;
  std::vector<std::string> confirmAsked;
  int stopAtRow = -1;
  bool endWhenAsked = false;
  std::function<void(const std::string&)> onStatus;

 private:
  std::atomic<int>& stop_;
};

ConversionItem Item(const std::string& path, int32_t type) {
  ConversionItem item;
  item.path = path;
  item.settings.type = type;
  item.settings.xdpi = 72;
  item.settings.ydpi = 72;
  return item;
}

// Pillow's view of an image file: "FORMAT WIDTHxHEIGHT FRAMES", or empty when it cannot read it.
std::string PillowInfo(const std::string& path) {
  std::string out;
  testsupport::RunCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                          "im.load(); print(im.format, '%dx%d' % im.size, getattr(im, 'n_frames', 1))\" '" +
                              path + "' 2>/dev/null",
                          &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct BatchRun {
  std::vector<ConversionItem> items;
  BatchSettings settings;
  RunLog log;
  std::atomic<int> stop{0};
  RecordingObserver observer{stop};

  void Go() {
    log.Configure(0, "");
    BatchWorker worker(items, settings, log, observer, stop);
    worker.Run();
  }
};

TEST(BatchWorkerTest, ConvertsToPngWithStatesAndLogLines) {
  testsupport::ScratchDir dir;
  const std::string damaged = dir.File("damaged.pdf");
  testsupport::WriteFileBytes(damaged, "%PDF-1.4\nnothing here\n", 22);
  BatchRun run;
  run.settings.outputMode = 1;
  run.settings.destination = dir.File("out/images/");
  run.items = {Item(Sample(kOnePage), 3), Item(damaged, 3), Item(Sample(kFourPages), 3), Item(Sample(kEncrypted), 3)};
  run.items[3].settings.password = "openpassword";
  run.Go();

  EXPECT_EQ(run.observer.selected, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(run.observer.Last(0), "Completed");
  EXPECT_EQ(run.observer.Last(1), "Failed");
  EXPECT_EQ(run.observer.status[2], (std::vector<std::string>{"25", "50", "75", "100", "Completed"}));
  EXPECT_EQ(run.observer.Last(3), "Completed");
  for (const char* name : {"minimal-document0001.png", "pdflatex-4-pages0001.png", "pdflatex-4-pages0004.png",
                                  "libreoffice-writer-password0001.png"}) {
    EXPECT_EQ(PillowInfo(run.settings.destination + std::string(name)).substr(0, 4), "PNG ") << name;
  }
  const std::string& log = run.log.Buffer();
  EXPECT_NE(log.find("[Input]: " + damaged + "\r\n[State]: Failed\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[Output]: " + run.settings.destination + "pdflatex-4-pages0001 - pdflatex-4-pages0004.png\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[Output]: " + run.settings.destination + "minimal-document0001.png\r\n"), std::string::npos);
  for (const ConversionItem& item : run.items) EXPECT_EQ(item.processed, 1);
}

TEST(BatchWorkerTest, WritesOneMultipageTiffPerPdfBesideIt) {
  testsupport::ScratchDir dir;
  const std::string pdf = dir.File("in/four.pdf");
  CreateDirectoryChain(pdf);
  const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(Sample(kFourPages));
  testsupport::WriteFileBytes(pdf, bytes.data(), bytes.size());
  BatchRun run;
  run.settings.folderPerPdf = 1;
  run.items = {Item(pdf, 5)};
  run.items[0].settings.multpage = 1;
  run.Go();
  EXPECT_EQ(run.observer.Last(0), "Completed");
  const std::string info = PillowInfo(dir.File("in/four/four.tif"));
  EXPECT_EQ(info.substr(0, 5), "TIFF ") << info;
  EXPECT_EQ(info.substr(info.size() - 2), " 4") << info;
}

TEST(BatchWorkerTest, StopEndsTheItemAtItsNextPage) {
  testsupport::ScratchDir dir;
  BatchRun run;
  run.settings.outputMode = 1;
  run.settings.destination = dir.path() + "/";
  run.items = {Item(Sample(kOnePage), 3), Item(Sample(kFourPages), 3), Item(Sample(kOnePage), 3)};
  run.observer.stopAtRow = 1;
  run.Go();
  EXPECT_EQ(run.observer.Last(0), "Completed");
  EXPECT_EQ(run.observer.status[1], (std::vector<std::string>{"25", "Aborted"}));
  EXPECT_EQ(run.observer.status.size(), 2u) << "the rows after the stopped one are not touched";
  EXPECT_EQ(run.items[1].processed, 0);
  EXPECT_EQ(run.items[2].processed, 0);
  EXPECT_TRUE(FileExists(dir.File("pdflatex-4-pages0001.png")));
  EXPECT_FALSE(FileExists(dir.File("pdflatex-4-pages0002.png")));

  // A continued run converts only what was not processed.
  run.stop.store(0);
  run.observer.status.clear();
  run.observer.stopAtRow = -1;
  run.settings.continueRun = true;
  run.Go();
  EXPECT_EQ(run.observer.status.size(), 3u);
  EXPECT_TRUE(run.observer.status[0].empty());
  EXPECT_EQ(run.observer.Last(1), "Completed");
  EXPECT_EQ(run.observer.Last(2), "Completed");
}

TEST(BatchWorkerTest, ExistingFilesFollowThePolicy) {
  testsupport::ScratchDir dir;
  struct Case {
    int32_t policy;
    const char* answer;
    const char* written;
  };
  const Case cases[] = {
      {kExistsNewName, "", "minimal-document0001(NEW001).bmp"},
      {kExistsNewName, "", "minimal-document0001(NEW002).bmp"},
      {kExistsAsk, "elsewhere/chosen.bmp", "elsewhere/chosen.bmp"},  // the whole path picked, folder and all
      {kExistsAsk, "", "minimal-document0001(NEW003).bmp"},
      {7, "", "minimal-document0001(NEW004).bmp"},
  };
  BatchRun first;
  first.settings.outputMode = 1;
  first.settings.destination = dir.path() + "/";
  first.items = {Item(Sample(kOnePage), 0)};
  first.Go();
  ASSERT_TRUE(FileExists(dir.File("minimal-document0001.bmp")));
  for (const Case& c : cases) {
    BatchRun run;
    run.settings = first.settings;
    run.settings.existsPolicy = c.policy;
    run.observer.answer = *c.answer == '\0' ? "" : dir.File(c.answer);
    run.items = first.items;
    run.Go();
    EXPECT_TRUE(FileExists(dir.File(c.written))) << c.written;
    EXPECT_FALSE(FileExists(dir.File("chosen.bmp"))) << "the picked name in the candidate's folder";
    EXPECT_EQ(run.observer.asked.size(), c.policy == kExistsAsk ? 1u : 0u);
  }
  EXPECT_EQ(NewFileName("/no/such/folder/a0001.tif"), "/no/such/folder/a0001(NEW001).tif");
  EXPECT_EQ(SaveFilterOf(0), "BMP File(*.bmp)|*.bmp||");
  EXPECT_EQ(SaveFilterOf(29), "EPS2 File(*.eps2)|*.eps2||");
  EXPECT_EQ(SaveFilterOf(10), "JP2 File(*.j2k)|*.j2k||");
  EXPECT_EQ(SaveFilterOf(52), "");
}

// "Ask always": the page goes where the dialog's folder and name with the type's extension lead; an existing file
// there that was not picked as it is is replaced only when the user says so, and "no" asks for a name again. The
// log and the row name the file written.
TEST(BatchWorkerTest, AskAlwaysWritesWhereThePickedNameLeadsAndAsksBeforeReplacingAnotherFile) {
  struct Case {
    const char* what;
    std::vector<std::string> picks;  // relative to the scratch folder; "" cancels
    std::vector<bool> replies;
    std::vector<std::string> confirmAsked;
    const char* written;  // relative to the scratch folder
  };
  const Case cases[] = {
      {"another extension, no, then a free name", {"other/victim.jpg", "other/fresh.png"}, {false},
       {"other/victim.png"}, "other/fresh.png"},
      {"another extension, yes", {"other/victim.jpg"}, {true}, {"other/victim.png"}, "other/victim.png"},
      {"no extension, no, then cancel", {"other/victim", ""}, {false}, {"other/victim.png"},
       "out/minimal-document0001(NEW001).png"},
      {"the existing file picked as it is", {"other/victim.png"}, {}, {}, "other/victim.png"},
      {"a new name without extension", {"other/new"}, {}, {}, "other/new.png"},
      {"cancel", {""}, {}, {}, "out/minimal-document0001(NEW001).png"},
  };
  for (const Case& c : cases) {
    testsupport::ScratchDir dir;
    const std::string out = dir.File("out/");
    CreateDirectoryChain(out);
    CreateDirectoryChain(dir.File("other/"));
    testsupport::WriteFileBytes(out + "minimal-document0001.png", "x", 1);
    testsupport::WriteFileBytes(dir.File("other/victim.png"), "v", 1);
    BatchRun run;
    run.settings.outputMode = 1;
    run.settings.destination = out;
    run.settings.existsPolicy = kExistsAsk;
    run.items = {Item(Sample(kOnePage), 3)};
    for (const std::string& pick : c.picks) run.observer.picks.push_back(pick.empty() ? "" : dir.File(pick));
    run.observer.replies = c.replies;
    run.Go();
    std::vector<std::string> confirmAsked;
    for (const std::string& path : c.confirmAsked) confirmAsked.push_back(dir.File(path));
    EXPECT_EQ(run.observer.confirmAsked, confirmAsked) << c.what;
    EXPECT_EQ(run.observer.asked.size(), c.picks.size()) << c.what;
    EXPECT_EQ(run.observer.Last(0), "Completed") << c.what;
    const std::string written = dir.File(c.written);
    EXPECT_EQ(PillowInfo(written).substr(0, 4), "PNG ") << c.what;
    EXPECT_EQ(testsupport::ReadFileBytes(out + "minimal-document0001.png").size(), 1u) << c.what;
    if (written != dir.File("other/victim.png")) {
      EXPECT_EQ(testsupport::ReadFileBytes(dir.File("other/victim.png")).size(), 1u) << c.what << ": not asked";
    }
    std::vector<std::string> files = {"other/victim.png", "out/minimal-document0001.png", c.written};
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    EXPECT_EQ(testsupport::RelativeFilesUnder(dir.path()), files) << c.what << ": nothing else written";
    EXPECT_NE(run.log.Buffer().find("[Output]: " + written + "\r\n"), std::string::npos) << c.what << run.log.Buffer();
    const std::string shown = written.starts_with(out) ? written.substr(out.size()) : written;
    EXPECT_EQ(run.observer.images, (std::vector<std::pair<int, std::string>>{{0, shown}})) << c.what;
  }
}

// "Create new file" claims each name it gives by creating it, so a run beside this one that resolves the same
// page before it is written gets a name of its own; "Overwrite" and "Ask always" claim nothing. A page that is not
// written gives its claim back: no empty file is left under its name.
TEST(BatchWorkerTest, CreateNewFileClaimsEveryNameItGives) {
  testsupport::ScratchDir dir;
  std::atomic<int> stop{0};
  RecordingObserver observer(stop);
  const std::string page = dir.File("a0001.png");
  EXPECT_EQ(ResolveExistingOutput(page, kExistsNewName, 3, observer), page);
  EXPECT_TRUE(std::filesystem::is_regular_file(page));
  EXPECT_EQ(ResolveExistingOutput(page, kExistsNewName, 3, observer), dir.File("a0001(NEW001).png"));
  EXPECT_EQ(ResolveExistingOutput(page, 7, 3, observer), dir.File("a0001(NEW002).png"));
  for (int32_t policy : {kExistsOverwrite, kExistsAsk}) {
    bool claimed = true;
    EXPECT_EQ(ResolveExistingOutput(dir.File("b0001.png"), policy, 3, observer, &claimed), dir.File("b0001.png"));
    EXPECT_FALSE(claimed) << policy;
    EXPECT_FALSE(std::filesystem::exists(dir.File("b0001.png"))) << policy;
    ReleaseUnwrittenOutput(page, claimed);
    EXPECT_TRUE(std::filesystem::exists(page)) << policy;
  }
  bool claimed = false;
  EXPECT_EQ(ResolveExistingOutput(page, kExistsNewName, 3, observer, &claimed), dir.File("a0001(NEW003).png"));
  EXPECT_TRUE(claimed);
  ReleaseUnwrittenOutput(dir.File("a0001(NEW003).png"), claimed);
  EXPECT_FALSE(std::filesystem::exists(dir.File("a0001(NEW003).png")));
  EXPECT_TRUE(observer.asked.empty());

  // Pages refused for their size, as single pages and as a multipage TIFF.
  testsupport::WriteOnePagePdf(dir.File("huge.pdf"), 14400, "0 0 1 rg 0 0 14400 14400 re f");
  for (int32_t type : {3, 5}) {
    BatchRun run;
    run.settings.outputMode = 1;
    run.settings.destination = dir.File("out/");
    run.items = {Item(dir.File("huge.pdf"), type)};
    run.items[0].settings.xdpi = run.items[0].settings.ydpi = 600;
    run.items[0].settings.multpage = 1;
    run.Go();
    EXPECT_EQ(run.observer.Last(0), "Failed") << type;
    EXPECT_TRUE(testsupport::RelativeFilesUnder(dir.File("out")).empty()) << type;
  }
}

// A name given back unclaimed is one this run did not create: "Overwrite", and "Ask always" with the existing file
// picked as it is, write over what is there. When the page is not written (here: refused for its size, before
// anything is written), an empty file that was there already stays, as a single page and as a multipage TIFF.
TEST(BatchWorkerTest, ANameGivenBackUnclaimedKeepsItsFile) {
  testsupport::ScratchDir dir;
  const std::string out = dir.File("out/");
  testsupport::WriteOnePagePdf(dir.File("huge.pdf"), 14400, "0 0 1 rg 0 0 14400 14400 re f");
  for (int32_t policy : {kExistsOverwrite, kExistsAsk}) {
    for (int32_t type : {3, 5}) {
      SCOPED_TRACE(std::to_string(policy) + ", type " + std::to_string(type));
      std::filesystem::remove_all(out);
      CreateDirectoryChain(out);
      const std::string existing = out + (type == 5 ? "huge.tif" : "huge0001.png");
      testsupport::WriteFileBytes(existing, "", 0);
      BatchRun run;
      run.settings.outputMode = 1;
      run.settings.destination = out;
      run.settings.existsPolicy = policy;
      run.observer.answer = existing;
      run.items = {Item(dir.File("huge.pdf"), type)};
      run.items[0].settings.multpage = 1;
      run.items[0].settings.xdpi = run.items[0].settings.ydpi = 600;
      run.Go();
      EXPECT_EQ(run.observer.Last(0), "Failed");
      EXPECT_EQ(run.observer.asked.size(), policy == kExistsAsk ? 1u : 0u);
      EXPECT_EQ(testsupport::RelativeFilesUnder(out), (std::vector<std::string>{platform::FileNameOf(existing)}))
          << "a file this run did not create was removed";
    }
  }
}

// A page whose file cannot be written fails the item, and the pages after it are still converted; the log says
// which page could not be written where, and the row shows the files written.
TEST(BatchWorkerTest, PagesThatAreNotWrittenFailTheItem) {
  testsupport::ScratchDir dir;
  struct Case {
    const char* what;
    std::string destination;
    int32_t type;
    int32_t multpage;
    std::string blocked;  // a folder in the way of this page file
    std::vector<std::string> files;
    std::string output;  // "[Output]" after the destination
    std::string images;  // the row's "Image Files"
    std::vector<int> errors;  // the pages the log says could not be written
    std::string kept;  // the log's line on a page kept under a free name
  };
  const std::string out = dir.File("out/");
  const std::vector<std::string> progress = {"25", "50", "75", "Failed"};
  const Case cases[] = {
      // The page is kept beside the folder.
      {"second page in the way", out, 3, 0, "pdflatex-4-pages0002.png",
       {"pdflatex-4-pages0001.png", "pdflatex-4-pages0002(NEW001).png", "pdflatex-4-pages0003.png",
        "pdflatex-4-pages0004.png"},
       "pdflatex-4-pages0001 - pdflatex-4-pages0004.png", "pdflatex-4-pages0001~pdflatex-4-pages0004.png", {},
       "page 2 is kept as " + out + "pdflatex-4-pages0002(NEW001).png, since " + out +
           "pdflatex-4-pages0002.png cannot be replaced: Is a directory\r\n"},
      {"outside library absent", out, 20, 0, "", {}, "", "", {1, 2, 3, 4}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(out);
    if (!c.blocked.empty()) std::filesystem::create_directories(out + c.blocked);
    BatchRun run;
    run.settings.outputMode = 1;
    run.settings.destination = c.destination;
    // "Create new file" passes a folder in the way over; "Overwrite" cannot replace it.
    run.settings.existsPolicy = kExistsOverwrite;
    run.items = {Item(Sample(kFourPages), c.type)};
    run.items[0].settings.multpage = c.multpage;
    run.Go();
    ASSERT_EQ(run.observer.status.size(), 1u);
    EXPECT_EQ(run.observer.status[0], progress);
    EXPECT_EQ(testsupport::RelativeFilesUnder(c.destination), c.files);
    const std::string& log = run.log.Buffer();
    EXPECT_NE(log.find("[Output]: " + c.destination + c.output + "\r\n[Error]: "), std::string::npos) << log;
    for (int page : c.errors) {
      const std::string file =
          c.destination +
          (c.multpage == 1 ? std::string("pdflatex-4-pages") : "pdflatex-4-pages000" + std::to_string(page)) +
          OutputTypeExtension(c.type);
      EXPECT_NE(log.find("[Error]: page " + std::to_string(page) + " could not be written to " + file),
                std::string::npos)
          << log;
    }
    if (!c.kept.empty()) {
      EXPECT_NE(log.find("[Error]: " + c.kept), std::string::npos) << log;
    }
    EXPECT_EQ(Count(log, "[Error]: "), c.errors.size() + (c.kept.empty() ? 0 : 1)) << log;
    EXPECT_NE(log.find("\r\n[State]: Failed\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Completed"), std::string::npos);
    EXPECT_EQ(run.items[0].processed, 1) << "a failed item is not retried by a continued run";
    ASSERT_EQ(run.observer.images.size(), 1u);
    EXPECT_EQ(run.observer.images[0].second, c.images) << "only the files written";
  }
}

// A folder the pages are to go into that cannot be made (a file in its way, a parent this user may not write in)
// fails the item at once: the log's "[Error]" line names the folder with the system's reason, no page is drawn,
// and the row names no file.
TEST(BatchWorkerTest, AFolderThatCannotBeMadeIsNamedWithItsReason) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run the worker as another user";
  testsupport::ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  testsupport::WriteFileBytes(dir.File("file"), "x", 1);
  CreateDirectoryChain(dir.File("closed/"));
  CreateDirectoryChain(dir.File("open/"));
  ASSERT_EQ(chmod(dir.File("open").c_str(), 0777), 0);
  testsupport::WriteFileBytes(dir.File("open/pdflatex-4-pages"), "x", 1);
  struct Case {
    const char* what;
    std::string destination;
    int32_t folderPerPdf;
    int32_t type;
    std::string folder;  // the folder that cannot be made
    const char* reason;
  };
  const Case cases[] = {
      {"a file in the way", dir.File("file/out/"), 0, 3, dir.File("file/out/"), "Not a directory"},
      {"a file in the way of a multipage TIFF", dir.File("file/out/"), 0, 5, dir.File("file/out/"),
       "Not a directory"},
      {"a parent not writable", dir.File("closed/out/"), 0, 3, dir.File("closed/out/"), "Permission denied"},
      {"a file in the way of the PDF's folder", dir.File("open/"), 1, 3, dir.File("open/pdflatex-4-pages/"),
       "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BatchRun run;
    run.settings.outputMode = 1;
    run.settings.destination = c.destination;
    run.settings.folderPerPdf = c.folderPerPdf;
    run.items = {Item(Sample(kFourPages), c.type)};
    run.items[0].settings.multpage = 1;
    workerprocess::Options asNobody;
    asNobody.asNobody = true;
    workerprocess::Child child(
        [&] {
          run.Go();
          std::string text;
          for (const std::string& state : run.observer.status.empty() ? std::vector<std::string>() : run.observer.status[0]) {
            text += state + ",";
          }
          return text + "\n" + (run.observer.images.empty() ? "-" : run.observer.images[0].second) + "\n" +
                 run.log.Buffer();
        },
        asNobody);
    std::string text;
    const int status = child.Wait(&text);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(text.substr(0, text.find('\n')), "Failed,") << "no page is drawn";
    EXPECT_NE(text.find("\n\n[Time]: "), std::string::npos) << "the row names no file\n" << text;
    EXPECT_NE(text.find("[Output]: " + c.folder + "\r\n[Error]: the folder " + c.folder + " could not be made: " +
                        c.reason + "\r\n[State]: Failed\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(Count(text, "[Error]: "), 1u) << text;
  }
}

// A page that is not converted costs only itself: the pages after it are written, as single pages and into the
// multipage TIFF, which then holds the others; the item has failed.
TEST(BatchWorkerTest, APageNotConvertedCostsOnlyItself) {
  testsupport::ScratchDir dir;
  // The middle page is refused at 600 dpi for its size.
  testsupport::WritePagesPdf(dir.File("three.pdf"), {72, 14400, 72});
  for (int32_t type : {3, 5}) {
    SCOPED_TRACE(type);
    const std::string out = dir.File("out" + std::to_string(type) + "/");
    BatchRun run;
    run.settings.outputMode = 1;
    run.settings.destination = out;
    run.items = {Item(dir.File("three.pdf"), type)};
    run.items[0].settings.multpage = 1;
    run.items[0].settings.xdpi = run.items[0].settings.ydpi = 600;
    run.Go();
    ASSERT_EQ(run.observer.status.size(), 1u);
    EXPECT_EQ(run.observer.status[0], (std::vector<std::string>{"33", "66", "Failed"}));
    const std::string& log = run.log.Buffer();
    if (type == 5) {
      EXPECT_EQ(testsupport::RelativeFilesUnder(out), (std::vector<std::string>{"three.tif"}));
      EXPECT_EQ(PillowInfo(out + "three.tif"), "TIFF 600x600 2");
      EXPECT_NE(log.find("[Output]: " + out + "three.tif\r\n[State]: Failed\r\n"), std::string::npos) << log;
    } else {
      EXPECT_EQ(testsupport::RelativeFilesUnder(out), (std::vector<std::string>{"three0001.png", "three0003.png"}));
      EXPECT_EQ(PillowInfo(out + "three0003.png"), "PNG 600x600 1");
      EXPECT_NE(log.find("[Output]: " + out + "three0001.png, " + out + "three0003.png\r\n[State]: Failed\r\n"),
                std::string::npos)
          << log;
      EXPECT_EQ(run.observer.images[0].second, "three0001.png, three0003.png");
    }
  }
}

// Under "Overwrite" a file the run has written itself is never replaced: two PDFs whose pages get one name (one
// stem from two folders, a name pattern without the PDF's name, one multipage TIFF name) keep both, the later page
// under the first "(NEW001)" name, which the log's "[Error]" line gives, and its item has failed, as for a page kept
// beside a name it cannot take. Running the list again replaces the files of the first run under the same names.
TEST(BatchWorkerTest, ARunNeverReplacesAFileItWroteUnderOverwrite) {
  testsupport::ScratchDir dir;
  const std::string out = dir.File("out/");
  CreateDirectoryChain(dir.File("a/"));
  CreateDirectoryChain(dir.File("b/"));
  testsupport::WritePagesPdf(dir.File("a/x.pdf"), {100, 100});
  testsupport::WritePagesPdf(dir.File("b/x.pdf"), {60});
  struct Case {
    const char* what;
    int32_t type;
    int32_t multpage;
    int32_t rename;
    std::vector<std::string> files;
    std::string kept;   // the second PDF's file
    std::string taken;  // the name it did not take
    std::string error;  // how the "[Error]" line starts
    std::string first;  // the first PDF's "[Output]"
  };
  const Case cases[] = {
      {"one stem", 3, 0, 0, {"x0001(NEW001).png", "x0001.png", "x0002.png"}, "x0001(NEW001).png", "x0001.png",
       "page 1 is kept as ", "x0001 - x0002.png"},
      {"a name pattern", 3, 0, 1, {"p000(NEW001).png", "p000.png", "p001.png"}, "p000(NEW001).png", "p000.png",
       "page 1 is kept as ", "p000-p001.png"},
      {"multipage files", 5, 1, 0, {"x(NEW001).tif", "x.tif"}, "x(NEW001).tif", "x.tif", "the pages are kept as ",
       "x.tif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(out);
    BatchRun run;
    run.settings.outputMode = 1;
    run.settings.destination = out;
    run.settings.existsPolicy = kExistsOverwrite;
    run.items = {Item(dir.File("a/x.pdf"), c.type), Item(dir.File("b/x.pdf"), c.type)};
    for (ConversionItem& item : run.items) {
      item.settings.multpage = c.multpage;
      item.settings.rename = c.rename;
      item.settings.pattern = "p###";
    }
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      run.observer.status.clear();
      run.log.Flush();  // nothing is written: the log is off
      run.Go();
      EXPECT_EQ(run.observer.Last(0), "Completed");
      EXPECT_EQ(run.observer.Last(1), "Failed");
      EXPECT_EQ(testsupport::RelativeFilesUnder(out), c.files);
      const std::string format = c.type == 5 ? "TIFF " : "PNG ";
      EXPECT_EQ(PillowInfo(out + c.taken), format + "100x100 " + (c.multpage == 1 ? "2" : "1"));
      EXPECT_EQ(PillowInfo(out + c.kept), format + "60x60 1");
      const std::string& log = run.log.Buffer();
      EXPECT_NE(log.find("[Output]: " + out + c.first + "\r\n[State]: Completed\r\n"), std::string::npos) << log;
      EXPECT_NE(log.find("[Output]: " + out + c.kept + "\r\n[Error]: " + c.error + out + c.kept +
                         ", since this run has written " + out + c.taken + " already\r\n[State]: Failed\r\n"),
                std::string::npos)
          << log;
    }
  }
}

// An end of the program while the "Ask always" save dialog is open (the window gives the question up with an empty
// answer and raises the stop flag) writes nothing under an automatic new name: the item is aborted at that page,
// the existing file is kept, and a continued run retries the item.
TEST(BatchWorkerTest, AnEndWhileTheSaveDialogAsksWritesThatPageNowhere) {
  for (int32_t multpage : {0, 1}) {
    SCOPED_TRACE(multpage);
    testsupport::ScratchDir dir;
    const std::string out = dir.File("out/");
    CreateDirectoryChain(out);
    const std::string existing = out + (multpage == 1 ? "pdflatex-4-pages.tif" : "pdflatex-4-pages0002.png");
    testsupport::WriteFileBytes(existing, "x", 1);
    BatchRun run;
    run.settings.outputMode = 1;
    run.settings.destination = out;
    run.settings.existsPolicy = kExistsAsk;
    run.observer.endWhenAsked = true;
    run.items = {Item(Sample(kFourPages), multpage == 1 ? 5 : 3)};
    run.items[0].settings.multpage = multpage;
    run.Go();
    EXPECT_EQ(run.observer.asked, (std::vector<std::string>{existing}));
    ASSERT_EQ(run.observer.status.size(), 1u);
    EXPECT_EQ(run.observer.status[0],
              (multpage == 1 ? std::vector<std::string>{"Aborted"} : std::vector<std::string>{"25", "Aborted"}));
    EXPECT_EQ(testsupport::RelativeFilesUnder(out),
              (multpage == 1 ? std::vector<std::string>{"pdflatex-4-pages.tif"}
                             : std::vector<std::string>{"pdflatex-4-pages0001.png", "pdflatex-4-pages0002.png"}));
    EXPECT_EQ(testsupport::ReadFileBytes(existing).size(), 1u) << "the existing file is kept";
    const std::string& log = run.log.Buffer();
    const std::string output = multpage == 1 ? out : out + "pdflatex-4-pages0001.png";
    EXPECT_NE(log.find("[Output]: " + output + "\r\n[State]: Aborted\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Completed"), std::string::npos) << log;
    EXPECT_EQ(run.items[0].processed, 0);
  }
}

// Under "Overwrite" a multipage TIFF replaces an older file only when it holds every page: stopped after its
// first page, or unable to take its name (a folder there), its pages are kept under a free name, which the log
// and the row give, and the older file stays whole. "Create new file" passes a folder of the name over.
TEST(BatchWorkerTest, AMultipageTiffReplacesAnOlderFileOnlyWhenWhole) {
  struct Case {
    const char* what;
    int32_t policy;
    bool folder;  // a folder has the name, else an older file
    bool stop;
    std::vector<std::string> status;
    const char* written;
  } cases[] = {
      {"older file, stopped", kExistsOverwrite, false, true, {"25", "Aborted"}, "four(NEW001).tif"},
      {"folder, overwrite", kExistsOverwrite, true, false, {"25", "50", "75", "Failed"}, "four(NEW001).tif"},
      {"folder, new file", kExistsNewName, true, false, {"25", "50", "75", "100", "Completed"}, "four(NEW001).tif"},
      {"older file, whole", kExistsOverwrite, false, false, {"25", "50", "75", "100", "Completed"}, "four.tif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScratchDir dir;
    const std::string out = dir.File("out/");
    std::filesystem::create_directories(out);
    if (c.folder) {
      std::filesystem::create_directories(out + "four.tif");
    } else {
      testsupport::WriteFileBytes(out + "four.tif", "older file", 10);
    }
    BatchRun run;
    run.settings.outputMode = 1;
    run.settings.destination = out;
    run.settings.existsPolicy = c.policy;
    run.items = {Item(dir.File("four.pdf"), 5)};
    const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(Sample(kFourPages));
    testsupport::WriteFileBytes(dir.File("four.pdf"), bytes.data(), bytes.size());
    run.items[0].settings.multpage = 1;
    if (c.stop) run.observer.stopAtRow = 0;
    run.Go();
    ASSERT_EQ(run.observer.status.size(), 1u);
    EXPECT_EQ(run.observer.status[0], c.status);
    const std::string info = PillowInfo(out + c.written);
    EXPECT_EQ(info.substr(info.size() - 2), c.stop ? " 1" : " 4") << info;
    if (!c.folder && std::string(c.written) != "four.tif") {
      const std::vector<unsigned char> older = testsupport::ReadFileBytes(out + "four.tif");
      EXPECT_EQ(std::string(older.begin(), older.end()), "older file");
    }
    EXPECT_FALSE(std::filesystem::exists(out + "four.tif.part"));
    // A file that could not take its name is named by the log between them, with the reason.
    EXPECT_NE(run.log.Buffer().find("[Output]: " + out + c.written + "\r\n"), std::string::npos) << run.log.Buffer();
    EXPECT_NE(run.log.Buffer().find("\r\n[State]: " + c.status.back() + "\r\n"), std::string::npos) << run.log.Buffer();
  }
}

// The four-page PDF as BMP pages of about 1.5 MB into a small tmpfs mounted with options: what the run showed,
// wrote and logged. Not mounted where the test may not mount.
struct DiskRun {
  bool mounted = false;
  std::string out;
  std::vector<std::string> status;
  std::vector<std::string> files;
  std::string log;
};
DiskRun RunOntoTmpfs(const testsupport::ScratchDir& dir, const std::string& options) {
  DiskRun result;
  result.out = dir.File("disk/");
  testsupport::ScopedTmpfs disk(result.out, options);
  result.mounted = disk.Mounted();
  if (!result.mounted) return result;
  BatchRun run;
  run.settings.outputMode = 1;
  run.settings.destination = result.out;
  run.items = {Item(Sample(kFourPages), 0)};
  run.Go();
  if (!run.observer.status.empty()) result.status = run.observer.status[0];
  result.files = testsupport::RelativeFilesUnder(result.out);
  result.log = run.log.Buffer();
  return result;
}

TEST(BatchWorkerTest, AFullDiskOrAReadOnlyFolderFailsTheItem) {
  struct Case {
    const char* options;
    std::vector<std::string> files;
  };
  // Two megabytes hold the first page only. Every page is tried.
  const Case cases[] = {{"size=2m", {"pdflatex-4-pages0001.bmp"}}, {"size=64k,ro", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    testsupport::ScratchDir dir;
    const DiskRun run = RunOntoTmpfs(dir, c.options);
    if (!run.mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(run.status, (std::vector<std::string>{"25", "50", "75", "Failed"}));
    EXPECT_EQ(run.files, c.files);
    EXPECT_NE(run.log.find("[State]: Failed\r\n"), std::string::npos);
  }
}

// The log's line on a page that could not be written ends with the system's reason.
TEST(BatchWorkerTest, TheLogSaysWhyAPageCouldNotBeWritten) {
  struct Case {
    const char* options;
    int page;  // the first page that cannot be written
    const char* reason;
  };
  const Case cases[] = {{"size=2m", 2, "No space left on device"}, {"size=64k,ro", 1, "Read-only file system"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    testsupport::ScratchDir dir;
    const DiskRun run = RunOntoTmpfs(dir, c.options);
    if (!run.mounted) GTEST_SKIP() << "no tmpfs can be mounted here: no full or read-only disk to write to";
    const std::string line = "[Error]: page " + std::to_string(c.page) + " could not be written to " + run.out +
                             "pdflatex-4-pages000" + std::to_string(c.page) + ".bmp: " + c.reason + "\r\n";
    EXPECT_NE(run.log.find(line), std::string::npos) << run.log;
  }
}

// So does the line on a multipage TIFF that cannot replace the folder at its name under "Overwrite"; this case
// needs no disk of its own, and runs where no tmpfs can be mounted too.
TEST(BatchWorkerTest, TheLogSaysWhyAMultipageFileCouldNotTakeItsName) {
  testsupport::ScratchDir dir;
  const std::string out = dir.File("out/");
  std::filesystem::create_directories(out + "pdflatex-4-pages.tif");
  BatchRun run;
  run.settings.outputMode = 1;
  run.settings.destination = out;
  run.settings.existsPolicy = kExistsOverwrite;
  run.items = {Item(Sample(kFourPages), 5)};
  run.items[0].settings.multpage = 1;
  run.Go();
  EXPECT_NE(run.log.Buffer().find("[Error]: the pages are kept as " + out + "pdflatex-4-pages(NEW001).tif, since " +
                                  out + "pdflatex-4-pages.tif cannot be replaced: Is a directory\r\n"),
            std::string::npos)
      << run.log.Buffer();
}

TEST(BatchWorkerTest, TheNamesLoggedAndShownAreTheFilesWritten) {
  testsupport::ScratchDir dir;
  const std::string out = dir.path() + "/";
  testsupport::WriteFileBytes(out + "pdflatex-4-pages0001.png", "x", 1);
  testsupport::WriteFileBytes(out + "pdflatex-4-pages0004.png", "x", 1);
  testsupport::WriteFileBytes(out + "pdflatex-4-pages.tif", "x", 1);
  BatchRun run;
  run.settings.outputMode = 1;
  run.settings.destination = out;
  run.items = {Item(Sample(kFourPages), 3), Item(Sample(kFourPages), 5), Item(Sample(kOnePage), 3)};
  run.items[1].settings.multpage = 1;
  run.Go();
  for (int row = 0; row < 3; ++row) EXPECT_EQ(run.observer.Last(row), "Completed") << row;
  for (const char* name : {"pdflatex-4-pages0001(NEW001).png", "pdflatex-4-pages0002.png",
                           "pdflatex-4-pages0004(NEW001).png", "pdflatex-4-pages(NEW001).tif"}) {
    EXPECT_TRUE(FileExists(out + name)) << name;
  }
  const std::string& log = run.log.Buffer();
  EXPECT_NE(log.find("[Output]: " + out + "pdflatex-4-pages0001(NEW001) - pdflatex-4-pages0004(NEW001).png\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[Output]: " + out + "pdflatex-4-pages(NEW001).tif\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[Output]: " + out + "minimal-document0001.png\r\n"), std::string::npos) << log;
  EXPECT_EQ(run.observer.images, (std::vector<std::pair<int, std::string>>{
                                     {0, "pdflatex-4-pages0001(NEW001)~pdflatex-4-pages0004(NEW001).png"},
                                     {1, "pdflatex-4-pages(NEW001).tif"}}))
      << "a row written as planned is not touched";
}

// A name pattern that ends in the type's extension: the name the policy checks and claims is the name the
// converter writes, "page0001.png", never "page0001.png.png"; no existing file is replaced unasked and no empty
// claim is left behind, and the log and the row name the files written.
TEST(BatchWorkerTest, PatternNamesThatEndInTheExtensionMeetThePolicyUnderTheirOwnName) {
  struct Case {
    const char* pattern;
    int32_t policy;
    const char* existing;
    std::vector<std::string> files;  // all that is in the folder afterwards
    const char* output;              // "[Output]" after the folder
    const char* images;              // the row's "Image Files", "" when as planned
  };
  const Case cases[] = {
      {"page####.png", kExistsNewName, "page0001.png",
       {"page0001(NEW001).png", "page0001.png", "page0002.png", "page0003.png", "page0004.png"},
       "page0001(NEW001)-page0004.png", "page0001(NEW001)~page0004.png"},
      {"page####.png", kExistsAsk, "page0001.png",
       {"page0001(NEW001).png", "page0001.png", "page0002.png", "page0003.png", "page0004.png"},
       "page0001(NEW001)-page0004.png", "page0001(NEW001)~page0004.png"},
      {"page####.PNG", kExistsNewName, "page0002.PNG",
       {"page0001.PNG", "page0002(NEW001).PNG", "page0002.PNG", "page0003.PNG", "page0004.PNG"},
       "page0001-page0004.PNG", "page0001~page0004.PNG"},
      {"page####.png", kExistsNewName, "", {"page0001.png", "page0002.png", "page0003.png", "page0004.png"},
       "page0001-page0004.png", ""},
      {"page####.jpg", kExistsNewName, "page0001.jpg",
       {"page0001.jpg", "page0001.jpg.png", "page0002.jpg.png", "page0003.jpg.png", "page0004.jpg.png"},
       "page0001.jpg-page0004.jpg.png", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " under policy " + std::to_string(c.policy));
    testsupport::ScratchDir dir;
    const std::string out = dir.File("out/");
    CreateDirectoryChain(out);
    if (*c.existing != '\0') testsupport::WriteFileBytes(out + c.existing, "x", 1);
    BatchRun run;
    run.settings.outputMode = 1;
    run.settings.destination = out;
    run.settings.existsPolicy = c.policy;
    run.items = {Item(Sample(kFourPages), 3)};
    run.items[0].settings.rename = 1;
    run.items[0].settings.counter = 1;
    run.items[0].settings.pattern = c.pattern;
    run.Go();
    EXPECT_EQ(run.observer.Last(0), "Completed");
    EXPECT_EQ(testsupport::RelativeFilesUnder(out), c.files);
    if (*c.existing != '\0') {
      EXPECT_EQ(testsupport::ReadFileBytes(out + c.existing).size(), 1u) << "replaced";
    }
    for (const std::string& f : c.files) {
      if (f != c.existing) {
        EXPECT_EQ(PillowInfo(out + f).substr(0, 4), "PNG ") << f;
      }
    }
    EXPECT_EQ(run.observer.asked, c.policy == kExistsAsk ? std::vector<std::string>{out + c.existing}
                                                         : std::vector<std::string>{});
    EXPECT_NE(run.log.Buffer().find("[Output]: " + out + c.output + "\r\n"), std::string::npos) << run.log.Buffer();
    if (*c.images == '\0') {
      EXPECT_TRUE(run.observer.images.empty());
    } else {
      EXPECT_EQ(run.observer.images, (std::vector<std::pair<int, std::string>>{{0, c.images}}));
    }
  }
}

// Under "Ask always" a page written where the user picked lies in another folder than the rest: the log and the
// row name each file in its own folder. A multipage file whose name is too long is logged by that name.
TEST(BatchWorkerTest, TheLogNamesEachFileWhereItIs) {
  testsupport::ScratchDir dir;
  const std::string out = dir.File("out/");
  CreateDirectoryChain(out);
  CreateDirectoryChain(dir.File("other/"));
  testsupport::WriteFileBytes(out + "pdflatex-4-pages0001.png", "x", 1);
  testsupport::WriteFileBytes(out + "pdflatex-4-pages0003.png", "x", 1);
  BatchRun run;
  run.settings.outputMode = 1;
  run.settings.destination = out;
  run.settings.existsPolicy = kExistsAsk;
  run.items = {Item(Sample(kFourPages), 3)};
  run.observer.picks = {dir.File("other/x.png"), dir.File("other/y.png")};
  run.Go();
  EXPECT_EQ(run.observer.Last(0), "Completed");
  EXPECT_EQ(testsupport::RelativeFilesUnder(dir.path()),
            (std::vector<std::string>{"other/x.png", "other/y.png", "out/pdflatex-4-pages0001.png",
                                      "out/pdflatex-4-pages0002.png", "out/pdflatex-4-pages0003.png",
                                      "out/pdflatex-4-pages0004.png"}));
  const std::string expected = dir.File("other/x.png") + ", " + out + "pdflatex-4-pages0002.png, " +
                               dir.File("other/y.png") + ", " + out + "pdflatex-4-pages0004.png";
  EXPECT_NE(run.log.Buffer().find("[Output]: " + expected + "\r\n"), std::string::npos) << run.log.Buffer();
  EXPECT_EQ(run.observer.images,
            (std::vector<std::pair<int, std::string>>{
                {0, dir.File("other/x.png") + ", pdflatex-4-pages0002.png, " + dir.File("other/y.png") +
                        ", pdflatex-4-pages0004.png"}}));

  // Two pages in a row picked into one folder are named as one range there.
  BatchRun two;
  two.settings = run.settings;
  two.items = {Item(Sample(kFourPages), 3)};
  testsupport::WriteFileBytes(out + "pdflatex-4-pages0002.png", "x", 1);
  std::filesystem::remove(out + "pdflatex-4-pages0003.png");
  std::filesystem::remove(out + "pdflatex-4-pages0004.png");
  two.observer.picks = {dir.File("other/p1.png"), dir.File("other/p2.png")};
  two.Go();
  EXPECT_NE(two.log.Buffer().find("[Output]: " + dir.File("other/p1 - p2.png") + ", " + out +
                                  "pdflatex-4-pages0003 - pdflatex-4-pages0004.png\r\n"),
            std::string::npos)
      << two.log.Buffer();

  // A multipage file whose name is too long: the name, not its folder.
  const std::string deep = out + std::string(kMaxOutputPath - out.size() - 8, 'd') + "/";
  CreateDirectoryChain(deep);
  std::vector<unsigned char> bytes = testsupport::ReadFileBytes(Sample(kFourPages));
  const std::string pdf = dir.File("long-name.pdf");
  testsupport::WriteFileBytes(pdf, bytes.data(), bytes.size());
  BatchRun multipage;
  multipage.settings.outputMode = 1;
  multipage.settings.destination = deep;
  multipage.items = {Item(pdf, 5)};
  multipage.items[0].settings.multpage = 1;
  multipage.Go();
  EXPECT_EQ(multipage.observer.Last(0), "Path too long");
  EXPECT_NE(multipage.log.Buffer().find("[Output]: " + deep + "long-name.tif\r\n[State]: Path too long\r\n"),
            std::string::npos)
      << multipage.log.Buffer();
  EXPECT_TRUE(testsupport::RelativeFilesUnder(deep).empty());
}

TEST(BatchWorkerTest, LongPathsAndEmptyPageListsFailTheItem) {
  testsupport::ScratchDir dir;
  BatchRun run;
  run.settings.outputMode = 1;
  run.settings.destination = dir.path() + "/" + std::string(260, 'd') + "/";
  run.items = {Item(Sample(kOnePage), 3)};
  run.Go();
  EXPECT_EQ(run.observer.Last(0), "Path too long");
  EXPECT_NE(run.log.Buffer().find("[Output]: " + run.settings.destination + "\r\n[State]: Path too long"),
            std::string::npos);

  BatchRun custom;
  custom.settings.outputMode = 1;
  custom.settings.destination = dir.path() + "/";
  custom.items = {Item(Sample(kOnePage), 3), Item(Sample(kSixPages), 3)};
  custom.items[0].settings.selPages = 5;
  custom.items[0].settings.pagecustom = "x-y";
  custom.items[1].settings.selPages = 2;  // odd pages, named by their place in the list
  custom.Go();
  EXPECT_EQ(custom.observer.Last(0), "Failed");
  EXPECT_EQ(custom.observer.Last(1), "Completed");
  EXPECT_TRUE(FileExists(dir.File("imagemagick-images0003.png")));
  EXPECT_FALSE(FileExists(dir.File("imagemagick-images0004.png")));
}

// Run as nobody with "Overwrite" into a folder everyone may write, the file list does not lose the page whose
// older file is root's and nobody may not write: it is kept under the first free name, the log's "[Error]" line
// says where and why, the item has failed, and the other pages are written as usual. Root's file stays as it was.
// So it is for another user's named pipe, device or socket at a page's name or the multipage file's, which the
// rename would replace in a folder without the sticky bit: it stays, never opened, and the line says it is not a
// regular file.
TEST(BatchWorkerTest, APageThatMayNotReplaceAnotherUsersFileIsKeptUnderANewName) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run the worker as another user";
  for (const workerfixtures::ForeignFile& c : workerfixtures::ForeignFiles()) {
    SCOPED_TRACE(c.what);
    testsupport::ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string out = dir.File("out/");
    CreateDirectoryChain(out);
    ASSERT_EQ(chmod(out.c_str(), 0777), 0);
    const std::string name = c.multipage ? "pdflatex-4-pages" : "pdflatex-4-pages0001";
    const std::string there = out + name + ".tif";
    const std::string kept = out + name + "(NEW001).tif";
    if (!workerfixtures::PutForeignFile(c, there)) {
      ASSERT_EQ(c.kind, testsupport::SpecialFile::kDevice);
      continue;  // no device can be made here
    }
    BatchRun run;
    run.settings.outputMode = 1;
    run.settings.destination = out;
    run.settings.existsPolicy = kExistsOverwrite;
    run.items = {Item(Sample(kFourPages), 5)};
    run.items[0].settings.multpage = c.multipage ? 1 : 0;
    workerprocess::Options asNobody;
    asNobody.asNobody = true;
    workerprocess::Child child(
        [&] {
          run.Go();
          return run.observer.Last(0) + "\n" + run.log.Buffer();
        },
        asNobody);
    std::string text;
    const int status = child.Wait(&text);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(text.substr(0, text.find('\n')), "Failed");
    const std::string output = out + "pdflatex-4-pages0001(NEW001) - pdflatex-4-pages0004.tif";
    EXPECT_NE(text.find(workerfixtures::KeptLogLines(c, there, kept, output)), std::string::npos) << text;
    std::vector<std::string> files = {name + "(NEW001).tif"};
    if (!c.multipage) {
      files.insert(files.end(), {"pdflatex-4-pages0002.tif", "pdflatex-4-pages0003.tif", "pdflatex-4-pages0004.tif"});
    }
    if (!c.special) files.insert(files.begin() + 1, name + ".tif");
    EXPECT_EQ(testsupport::RelativeFilesUnder(out), files);  // regular files only
    const std::string info = PillowInfo(kept);
    EXPECT_EQ(info.substr(0, 5), "TIFF ");
    EXPECT_EQ(info.substr(info.size() - 2), c.multipage ? " 4" : " 1") << info;
    workerfixtures::ExpectForeignFileStays(c, there);
    struct stat st = {};
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, workerprocess::kNobody);
  }
}

// A second end signal ends a run that "Create new file" writes at once, and removes the name it claimed for the
// page being written (a single page, held inside the outside library's call, whose stand-in waits for a reader of
// its record) or for the multipage TIFF (held between two pages), with the page's temporary file: only the older
// file stays, and nothing in TMPDIR.
TEST(BatchWorkerTest, ASecondEndSignalLeavesNoClaimedName) {
  struct Case {
    const char* what;
    int32_t type;
    int32_t multpage;
    const char* older;
  } cases[] = {
      {"single page", 20, 0, "pdflatex-4-pages0001.psd"},
      {"multipage TIFF", 5, 1, "pdflatex-4-pages.tif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScratchDir dir;
    const std::string out = dir.File("out/");
    const std::string tmp = dir.File("tmp/");
    CreateDirectoryChain(out);
    CreateDirectoryChain(tmp);
    testsupport::WriteFileBytes(out + c.older, "older", 5);
    const std::string record = out + "pdflatex-4-pages0001(NEW001).psd.part.psd.args";
    if (c.multpage == 0) {
      ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
    }
    const std::string held = dir.File("held");
    BatchRun run;
    run.settings.outputMode = 1;
    run.settings.destination = out;
    run.items = {Item(Sample(kFourPages), c.type)};
    run.items[0].settings.multpage = c.multpage;
    // After its first page the multipage run waits here for good.
    if (c.multpage == 1) {
      run.observer.onStatus = [&](const std::string& text) {
        if (text != "25") return;
        testsupport::WriteFileBytes(held, "", 0);
        for (;;) pause();
      };
    }
    const int status = workerprocess::EndTwiceWhenHeld(
        [&] {
          LoadOutsideConverterFrom(KESTRUNE_STUB_DIR);
          run.Go();
        },
        &run.stop, tmp,
        [&] { return c.multpage == 1 ? std::filesystem::exists(held) : workerprocess::OutsideLibraryCalled(tmp); });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    std::remove(record.c_str());
    EXPECT_EQ(testsupport::RelativeFilesUnder(out), std::vector<std::string>{c.older});
    EXPECT_EQ(testsupport::RelativeFilesUnder(tmp), std::vector<std::string>()) << "left in TMPDIR";
  }
}

// "Save in the destination folder" with the folder cleared means the PDF's own folder, and a relative folder the
// one under the working folder: the name is checked and claimed in the folder the page is written to, nothing is
// made in the working folder unasked, an older page there is never replaced, and the log names the files where
// they are.
TEST(BatchWorkerTest, AnEmptyOrRelativeDestinationIsWhereTheNameIsCheckedAndThePageWritten) {
  struct Case {
    const char* destination;
    std::vector<std::string> files;  // all under the scratch folder afterwards
    const char* written;             // the "[Output]" name, under the scratch folder
  };
  const Case cases[] = {
      {"", {"pdfs/r1.pdf", "pdfs/r10001(NEW001).png", "pdfs/r10001.png"}, "pdfs/r10001(NEW001).png"},
      {"relout/", {"pdfs/r1.pdf", "pdfs/r10001.png", "work/relout/r10001.png"}, "work/relout/r10001.png"},
      {"relout", {"pdfs/r1.pdf", "pdfs/r10001.png", "work/relout/r10001.png"}, "work/relout/r10001.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("destination \"") + c.destination + "\"");
    testsupport::ScratchDir dir;
    CreateDirectoryChain(dir.File("work/"));
    CreateDirectoryChain(dir.File("pdfs/"));
    const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(Sample(kOnePage));
    testsupport::WriteFileBytes(dir.File("pdfs/r1.pdf"), bytes.data(), bytes.size());
    testsupport::WriteFileBytes(dir.File("pdfs/r10001.png"), "older", 5);
    const workerfixtures::ScopedWorkingFolder working(dir.File("work"));
    BatchRun run;
    run.settings.outputMode = 1;
    run.settings.destination = c.destination;
    run.items = {Item(dir.File("pdfs/r1.pdf"), 3)};
    run.Go();
    EXPECT_EQ(run.observer.Last(0), "Completed");
    EXPECT_EQ(testsupport::RelativeFilesUnder(dir.path()), c.files);
    const std::vector<unsigned char> older = testsupport::ReadFileBytes(dir.File("pdfs/r10001.png"));
    EXPECT_TRUE(std::string(older.begin(), older.end()) == "older") << "the older page was replaced";
    EXPECT_NE(run.log.Buffer().find("[Output]: " + dir.File(c.written) + "\r\n"), std::string::npos)
        << run.log.Buffer();
  }
}

// The renderer's notices on a page (a font that could not load left its text undrawn, pattern fills beyond the work
// bound) go into the log under their PDF with the page's number, after its "[Output]" line; a page without any
// adds none. The page still counts as converted.
TEST(BatchWorkerTest, PageNoticesGoIntoTheLogUnderTheirPdf) {
  testsupport::ScratchDir dir;
  const std::string pdf = dir.File("noticed.pdf");
  workerfixtures::WriteNoticePdf(pdf);
  BatchRun run;
  run.settings.outputMode = 1;
  run.settings.destination = dir.File("out/");
  run.items = {Item(pdf, 3), Item(Sample(kOnePage), 3), Item(pdf, 5)};
  run.items[2].settings.multpage = 1;
  run.Go();
  for (int row = 0; row < 3; ++row) EXPECT_EQ(run.observer.Last(row), "Completed") << row;
  std::string notices;
  for (const std::string& notice : workerfixtures::NoticePdfNotices()) {
    notices += "[Notice]: page 2: " + notice + "\r\n";
  }
  const std::string& log = run.log.Buffer();
  EXPECT_NE(log.find("[Output]: " + dir.File("out/noticed0001 - noticed0002.png\r\n") + notices +
                     "[State]: Completed\r\n[Time]: "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[Output]: " + dir.File("out/minimal-document0001.png\r\n[State]: Completed\r\n")),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[Output]: " + dir.File("out/noticed.tif\r\n") + notices + "[State]: Completed\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(Count(log, "[Notice]: "), 4u) << log;
}

}  // namespace
