// The hot-folder run over a folder tree: PDFs dropped between passes converted once each and moved aside, the
// damaged one into "_failed", names taken there kept, a single pass that only deletes, files still being written
// left alone, CMYK plates that Pillow reads, a stop in the middle of a PDF and pages whose names are too long.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "WorkerFixtures.h"
#include "WorkerProcess.h"
#include "convert/ConverterFiles.h"
#include "convert/OutsideConverter.h"
#include "gui/HotFolderWorker.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> FilesUnder(const std::string& folder) { return testsupport::RelativeFilesUnder(folder); }

std::string Sample(const std::string& relative) {
  return testsupport::SharedDir() + "/corpus/sample-files/" + relative;
}

const char* const kOnePage = "001-trivial/minimal-document.pdf";
const char* const kFourPages = "004-pdflatex-4-pages/pdflatex-4-pages.pdf";

// Copies a file in, writable like any file a user drops.
void Drop(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
}

// A damaged PDF that ends as a finished one does.
void DropDamaged(const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  testsupport::WriteFileBytes(to, "%PDF-1.4 broken\n%%EOF\n", 22);
}

class AskingObserver : public BatchObserver {
 public:
  void SelectRow(int) override {}
  void SetStatusText(int, const std::string&) override {}
  std::string AskSaveName(const std::string& existing, int32_t) override {
    asked.push_back(existing);
    if (onAsk) onAsk();
    if (picks.empty()) return "";
    const std::string pick = picks.front();
    picks.erase(picks.begin());
    return pick;
  }
  bool ConfirmReplace(const std::string& path) override {
    confirmAsked.push_back(path);
    return false;
  }
  std::vector<std::string> asked;
  std::vector<std::string> picks;  // the save dialog's answers in turn, then cancel
  std::vector<std::string> confirmAsked;
  std::function<void()> onAsk;
};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// What a test run needs besides the settings: log, observer, stop flag and the texts shown.
struct HotRun {
  HotFolderSettings settings;
  ItemSettings item;
  RunLog log;
  AskingObserver observer;
  std::atomic<int> stop{0};
  std::vector<std::string> shown;
  std::function<void(int)> onWait;  // called with the number of the wait, from 1
  std::function<void(const std::string&)> onShow;
  int waits = 0;
  int passes = 0;

  HotRun(const std::string& in, const std::string& out) {
    settings.input = in;
    settings.output = out;
    settings.settleSeconds = 0;
    item.type = 3;
    item.xdpi = item.ydpi = 72;
    log.Configure(0, "");
  }
  void Go() {
    HotFolderWorker worker(
        settings, item, log, observer, stop,
        [this](const std::string& s) {
          shown.push_back(s);
          if (onShow) onShow(s);
        },
        [this] {
          ++waits;
          if (onWait) onWait(waits);
        });
    worker.Run();
    passes = worker.Passes();
  }
};

TEST(HotFolderWorkerTest, RepeatingPassesConvertEachPdfOnceAndMoveIt) {
  testsupport::ScratchDir dir;
  const std::string in = dir.File("in/");
  const std::string out = dir.File("out/");
  Drop(Sample(kFourPages), in + "a.pdf");
  Drop(Sample(kOnePage), in + "sub/B.PDF");
  DropDamaged(in + "bad.pdf");

  HotRun run(in, out);
  run.settings.subdir = 1;
  run.settings.keepSub = 1;
  run.settings.repeat = 1;
  run.settings.interval = 2;
  run.onWait = [&](int wait) {
    // Dropped while the worker waits between passes: a new PDF, one whose name "_converted" holds already, and
    // a second damaged one of a name "_failed" holds.
    if (wait == 1) {
      Drop(Sample("019-grayscale-image/grayscale-image.pdf"), in + "sub/c.pdf");
      Drop(Sample(kOnePage), in + "a.pdf");
      DropDamaged(in + "bad.pdf");
    }
    if (wait == 5) run.stop.store(1);
  };
  run.Go();

  EXPECT_EQ(run.passes, 3);
  EXPECT_EQ(run.waits, 5) << "two one-second waits between passes";
  EXPECT_EQ(FilesUnder(out), (std::vector<std::string>{"a0001(NEW001).png", "a0001.png", "a0002.png", "a0003.png",
                                                       "a0004.png", "sub/B0001.png", "sub/c0001.png"}))
      << "every PDF converted once, under its own subfolder";
  EXPECT_EQ(FilesUnder(in),
            (std::vector<std::string>{"_converted/a(NEW001).pdf", "_converted/a.pdf", "_failed/bad(NEW001).pdf",
                                      "_failed/bad.pdf", "sub/_converted/B.pdf", "sub/_converted/c.pdf"}));
  EXPECT_EQ(fs::file_size(in + "_converted/a.pdf"), fs::file_size(Sample(kFourPages))) << "the first a.pdf is kept";
  EXPECT_EQ(run.shown.back(), "Please add more supported files to the folder!");
  const std::string& log = run.log.Buffer();
  EXPECT_EQ(Count(log, "[Input]: "), 6u) << log;
  EXPECT_NE(log.find("[Input]: " + in + "bad.pdf\r\n[State]: Failed\r\n"), std::string::npos);
  EXPECT_NE(log.find("[Output]: " + out + "a0001 - a0004.png\r\n[State]: Completed\r\n"), std::string::npos);
}

TEST(HotFolderWorkerTest, PdfsThatCannotBeOpenedOrHaveNoPagesToConvertGoIntoFailed) {
  const std::string encrypted = Sample("005-libreoffice-writer-password/libreoffice-writer-password.pdf");
  struct Case {
    const char* password;
    const char* pages;  // custom page list
    bool converted;
  };
  for (const Case& c : {Case{"openpassword", "1", true}, Case{"wrong", "1", false}, Case{"openpassword", "x", false}}) {
    testsupport::ScratchDir dir;
    const std::string in = dir.File("in/");
    Drop(encrypted, in + "e.pdf");
    HotRun run(in, dir.File("out/"));
    run.settings.repeat = 1;
    run.item.password = c.password;
    run.item.selPages = 5;
    run.item.pagecustom = c.pages;
    run.onWait = [&](int) { run.stop.store(1); };
    run.Go();
    EXPECT_EQ(FilesUnder(in), (std::vector<std::string>{c.converted ? "_converted/e.pdf" : "_failed/e.pdf"}))
        << c.password << " " << c.pages;
    EXPECT_EQ(fs::exists(dir.File("out/e0001.png")), c.converted);
    EXPECT_NE(run.log.Buffer().find(c.converted ? "[State]: Completed" : "[State]: Failed"), std::string::npos);
  }
}

// A page that cannot be written fails the PDF, which is never deleted and goes into "_failed"; the pages after it
// are still converted, and the log says which page could not be written where.
TEST(HotFolderWorkerTest, APdfWithAPageNotWrittenFailsAndIsNeverDeleted) {
  struct Case {
    const char* what;
    bool unwritable;      // the output folder lies under a regular file
    int32_t type;
    int32_t cmyk;
    int32_t multpage;
    const char* blocked;  // a folder in the way of this output file
    const char* output;   // "[Output]" after the output folder
    const char* error;    // the log's first "[Error]" line (OUT: the output folder)
  };
  const Case cases[] = {
      // The folder is named with the system's reason, and no page is drawn.
      {"output folder that cannot be made", true, 3, 0, 0, "", "",
       "the folder OUT/ could not be made: Not a directory\r\n"},
      {"multipage TIFF that cannot be made", true, 5, 0, 1, "", "",
       "the folder OUT/ could not be made: Not a directory\r\n"},
      // The page, or its plate, is kept beside the folder.
      {"second page in the way", false, 3, 0, 0, "a0002.png", "a0001 - a0004.png",
       "page 2 is kept as OUT/a0002(NEW001).png, since OUT/a0002.png cannot be replaced: Is a directory\r\n"},
      {"second plate in the way", false, 5, 1, 0, "a0002_m.tif", "a0001.tif, OUT/a0003 - a0004.tif",
       "page 2 is kept as OUT/a0002_m(NEW001).tif, since OUT/a0002_m.tif cannot be replaced: Is a directory\r\n"},
      {"outside library absent", false, 20, 0, 0, "", "", "page 1 could not be written to OUT/a0001.psd"},
  };
  for (const Case& c : cases) {
    for (int32_t repeat : {1, 0}) {
      SCOPED_TRACE(std::string(c.what) + (repeat == 1 ? ", passes" : ", one pass"));
      testsupport::ScratchDir dir;
      const std::string in = dir.File("in/");
      testsupport::WriteFileBytes(dir.File("file"), "x", 1);
      const std::string out = c.unwritable ? dir.File("file/out/") : dir.File("out/");
      Drop(Sample(kFourPages), in + "a.pdf");
      if (*c.blocked != '\0') fs::create_directories(out + c.blocked);
      HotRun run(in, out);
      run.settings.repeat = repeat;
      run.settings.deleteSuccess = 1;
      // "Create new file" passes a folder in the way over; "Overwrite" cannot replace it.
      run.settings.existsPolicy = kExistsOverwrite;
      run.item.type = c.type;
      run.item.cmyk = c.cmyk;
      run.item.multpage = c.multpage;
      run.onWait = [&](int) { run.stop.store(1); };
      run.Go();
      EXPECT_EQ(FilesUnder(in), (std::vector<std::string>{repeat == 1 ? "_failed/a.pdf" : "a.pdf"}));
      const std::string& log = run.log.Buffer();
      const auto place = [&](std::string text) {
        for (size_t at = text.find("OUT/"); at != std::string::npos; at = text.find("OUT/", at)) {
          text.replace(at, 4, out);
        }
        return text;
      };
      EXPECT_NE(log.find("[Output]: " + out + place(c.output) + "\r\n[Error]: " + place(c.error)), std::string::npos)
          << log;
      EXPECT_NE(log.find("\r\n[State]: Failed\r\n"), std::string::npos) << log;
      EXPECT_EQ(Count(log, "[State]: "), 1u) << log;
    }
  }
}

// A page that is not converted costs only itself: the pages after it are written, as single pages and into the
// multipage TIFF, and the PDF has failed: kept by a single pass, moved into "_failed" by passes.
TEST(HotFolderWorkerTest, ThePagesAfterOneNotConvertedAreWritten) {
  for (int32_t multpage : {0, 1}) {
    for (int32_t repeat : {1, 0}) {
      SCOPED_TRACE(std::to_string(multpage) + (repeat == 1 ? ", passes" : ", one pass"));
      testsupport::ScratchDir dir;
      const std::string in = dir.File("in/");
      const std::string out = dir.File("out/");
      fs::create_directories(in);
      // The middle page is refused at 600 dpi for its size.
      testsupport::WritePagesPdf(in + "a.pdf", {72, 14400, 72});
      HotRun run(in, out);
      run.settings.repeat = repeat;
      run.settings.deleteSuccess = 1;
      run.item.type = multpage == 1 ? 5 : 3;
      run.item.multpage = multpage;
      run.item.xdpi = run.item.ydpi = 600;
      run.onWait = [&](int) { run.stop.store(1); };
      run.Go();
      EXPECT_EQ(FilesUnder(out), (multpage == 1 ? std::vector<std::string>{"a.tif"}
                                                : std::vector<std::string>{"a0001.png", "a0003.png"}));
      if (multpage == 1) {
        std::string info;
        testsupport::RunCommand("tiffinfo '" + out + "a.tif' 2>&1 | grep -c 'TIFF Directory'", &info);
        EXPECT_EQ(info, "2\n");
      }
      EXPECT_EQ(FilesUnder(in), (std::vector<std::string>{repeat == 1 ? "_failed/a.pdf" : "a.pdf"}));
      const std::string& log = run.log.Buffer();
      const std::string output = multpage == 1 ? out + "a.tif" : out + "a0001.png, " + out + "a0003.png";
      EXPECT_NE(log.find("[Output]: " + output + "\r\n[State]: Failed\r\n"), std::string::npos) << log;
      EXPECT_EQ(Count(log, "[State]: "), 1u) << log;
    }
  }
}

// Pages the service refuses (too large to draw) give back the names "Create new file" claimed for them: no empty
// file is left under a page's name or a multipage TIFF's.
TEST(HotFolderWorkerTest, PagesNotWrittenLeaveNoClaimedName) {
  for (int32_t multpage : {0, 1}) {
    SCOPED_TRACE(multpage);
    testsupport::ScratchDir dir;
    const std::string in = dir.File("in/");
    const std::string out = dir.File("out/");
    fs::create_directories(in);
    testsupport::WriteOnePagePdf(in + "huge.pdf", 14400, "0 0 1 rg 0 0 14400 14400 re f");
    HotRun run(in, out);
    run.settings.existsPolicy = kExistsNewName;
    run.item.type = multpage == 1 ? 5 : 3;
    run.item.multpage = multpage;
    run.item.xdpi = run.item.ydpi = 600;
    run.Go();
    EXPECT_NE(run.log.Buffer().find("[State]: Failed\r\n"), std::string::npos) << run.log.Buffer();
    EXPECT_TRUE(FilesUnder(out).empty());
  }
}

// A multipage TIFF whose name is an empty folder: "Create new file" passes the folder over like any taken name;
// "Overwrite" cannot rename the file onto it, so the pages are kept under a free name, which the log gives, and
// the PDF has failed: it is neither deleted nor moved to "_converted".
TEST(HotFolderWorkerTest, AMultipageTiffThatCannotTakeItsNameNeverCostsThePdf) {
  struct Case {
    int32_t policy;
    const char* state;
    bool converted;
  } cases[] = {{kExistsNewName, "Completed", true}, {kExistsOverwrite, "Failed", false}};
  for (const Case& c : cases) {
    for (int32_t repeat : {0, 1}) {
      SCOPED_TRACE(std::string(c.state) + (repeat == 1 ? ", passes" : ", one pass"));
      testsupport::ScratchDir dir;
      const std::string in = dir.File("in/");
      const std::string out = dir.File("out/");
      Drop(Sample(kFourPages), in + "a.pdf");
      fs::create_directories(out + "a.tif");
      HotRun run(in, out);
      run.settings.repeat = repeat;
      run.settings.deleteSuccess = 1;
      run.settings.existsPolicy = c.policy;
      run.item.type = 5;
      run.item.multpage = 1;
      run.onWait = [&](int) { run.stop.store(1); };
      run.Go();
      const std::string& log = run.log.Buffer();
      // A file that could not take its name is named by the log between them, with the reason.
      EXPECT_NE(log.find("[Output]: " + out + "a(NEW001).tif\r\n"), std::string::npos) << log;
      EXPECT_NE(log.find("\r\n[State]: " + std::string(c.state) + "\r\n"), std::string::npos) << log;
      EXPECT_EQ(FilesUnder(out), (std::vector<std::string>{"a(NEW001).tif"}));
      EXPECT_TRUE(fs::is_directory(out + "a.tif"));
      std::string info;
      testsupport::RunCommand("tiffinfo '" + out + "a(NEW001).tif' 2>&1 | grep -c 'TIFF Directory'", &info);
      EXPECT_EQ(info, "4\n");
      const std::vector<std::string> left =
          c.converted ? std::vector<std::string>{} : std::vector<std::string>{repeat == 1 ? "_failed/a.pdf" : "a.pdf"};
      EXPECT_EQ(FilesUnder(in), left);
    }
  }
}

TEST(HotFolderWorkerTest, AFullDiskOrAReadOnlyOutputFolderNeverLosesThePdf) {
  for (const char* options : {"size=2m", "size=64k,ro"}) {
    SCOPED_TRACE(options);
    testsupport::ScratchDir dir;
    const std::string in = dir.File("in/");
    const std::string out = dir.File("disk/");
    testsupport::ScopedTmpfs disk(out, options);
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    Drop(Sample(kFourPages), in + "a.pdf");
    HotRun run(in, out);
    run.settings.deleteSuccess = 1;
    run.item.type = 0;  // BMP pages of about 1.5 MB: two megabytes hold the first only
    run.Go();
    EXPECT_EQ(FilesUnder(in), (std::vector<std::string>{"a.pdf"}));
    EXPECT_EQ(FilesUnder(out).size(), std::string(options) == "size=2m" ? 1u : 0u);
    EXPECT_NE(run.log.Buffer().find("[State]: Failed\r\n"), std::string::npos) << run.log.Buffer();
  }
}

// The log's line on a page that could not be written ends with the system's reason.
TEST(HotFolderWorkerTest, TheLogSaysWhyAPageCouldNotBeWritten) {
  testsupport::ScratchDir dir;
  const std::string in = dir.File("in/");
  const std::string out = dir.File("disk/");
  testsupport::ScopedTmpfs disk(out, "size=2m");
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  Drop(Sample(kFourPages), in + "a.pdf");
  HotRun run(in, out);
  run.item.type = 0;  // BMP pages of about 1.5 MB: two megabytes hold the first only
  run.Go();
  EXPECT_NE(run.log.Buffer().find("[Error]: page 2 could not be written to " + out +
                                  "a0002.bmp: No space left on device\r\n"),
            std::string::npos)
      << run.log.Buffer();
}

TEST(HotFolderWorkerTest, ASinglePassOnlyDeletes) {
  testsupport::ScratchDir dir;
  const std::string in = dir.File("in/");
  Drop(Sample(kOnePage), in + "a.pdf");
  Drop(Sample(kOnePage), in + "sub/kept.pdf");  // subfolders are not scanned
  DropDamaged(in + "bad.pdf");
  HotRun run(in, dir.File("out/"));
  run.settings.deleteSuccess = 1;
  run.settings.folderPerPdf = 1;
  run.item.type = 5;
  run.onWait = [](int) { FAIL() << "no wait"; };
  run.Go();
  EXPECT_EQ(FilesUnder(in), (std::vector<std::string>{"bad.pdf", "sub/kept.pdf"}));
  EXPECT_EQ(FilesUnder(dir.File("out/")), (std::vector<std::string>{"a/a0001.tif"}));
  EXPECT_FALSE(fs::exists(in + "_converted")) << "a single pass makes no folders to move into";
  EXPECT_EQ(run.shown.back(), "");
}

TEST(HotFolderWorkerTest, FilesStillBeingWrittenWaitForALaterPass) {
  testsupport::ScratchDir dir;
  const std::string in = dir.File("in/");
  const std::vector<unsigned char> pdf = testsupport::ReadFileBytes(Sample(kFourPages));
  const std::string path = in + "arriving.pdf";
  fs::create_directories(in);
  HotRun run(in, dir.File("out/"));
  {
    HotFolderWorker worker(run.settings, run.item, run.log, run.observer, run.stop, {}, {});
    // Half of it, a pause as long as the writer likes: no end-of-file marker yet, so it is not taken.
    testsupport::WriteFileBytes(path, pdf.data(), pdf.size() / 2);
    EXPECT_TRUE(worker.Scan().empty());
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(pdf.data() + pdf.size() / 2), pdf.size() - pdf.size() / 2);
    ASSERT_EQ(worker.Scan().size(), 1u);
    EXPECT_EQ(worker.Scan()[0].size, static_cast<int64_t>(pdf.size()));
  }
  {
    // A file whose end marker never comes is taken once it has rested long enough, and fails.
    run.settings.unfinishedSeconds = 0;
    testsupport::WriteFileBytes(in + "cut.pdf", pdf.data(), 100);
    HotFolderWorker worker(run.settings, run.item, run.log, run.observer, run.stop, {}, {});
    EXPECT_EQ(worker.Scan().size(), 2u);
    fs::remove(in + "cut.pdf");
  }
  {
    // Just written, even with an old modification time set on it: a later pass takes it.
    run.settings.settleSeconds = 1;
    Drop(Sample(kOnePage), path);
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    HotFolderWorker worker(run.settings, run.item, run.log, run.observer, run.stop, {}, {});
    EXPECT_TRUE(worker.Scan().empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(worker.Scan().size(), 1u);
  }
}

TEST(HotFolderWorkerTest, ASinglePassWaitsForPdfsStillArrivingButNotForEver) {
  testsupport::ScratchDir dir;
  const std::string in = dir.File("in/");
  const std::vector<unsigned char> pdf = testsupport::ReadFileBytes(Sample(kOnePage));
  fs::create_directories(in);
  testsupport::WriteFileBytes(in + "a.pdf", pdf.data(), pdf.size() / 2);
  testsupport::WriteFileBytes(in + "cut.pdf", pdf.data(), pdf.size() / 2);
  HotRun run(in, dir.File("out/"));
  run.settings.unfinishedSeconds = 3;
  run.onWait = [&](int wait) {
    if (wait == 2) testsupport::WriteFileBytes(in + "a.pdf", pdf.data(), pdf.size());
  };
  run.Go();
  EXPECT_EQ(run.waits, 4) << "a second at a time, as long as a file without its end marker may take to rest";
  EXPECT_EQ(FilesUnder(dir.File("out/")), (std::vector<std::string>{"a0001.png"}));
  EXPECT_EQ(FilesUnder(in), (std::vector<std::string>{"a.pdf", "cut.pdf"}));
}

TEST(HotFolderWorkerTest, APdfWrittenToWhileItIsConvertedStaysForTheNextPass) {
  testsupport::ScratchDir dir;
  const std::string in = dir.File("in/");
  Drop(Sample(kOnePage), in + "a.pdf");
  HotRun run(in, dir.File("out/"));
  run.settings.repeat = 1;
  run.settings.deleteSuccess = 1;
  run.settings.interval = 1;
  int converted = 0;
  run.onShow = [&](const std::string& s) {
    // Shown just before the conversion starts: the first time, the writer appends once more meanwhile.
    if (s == in + "a.pdf" && ++converted == 1) std::ofstream(s, std::ios::binary | std::ios::app) << "\n";
  };
  run.onWait = [&](int wait) {
    if (wait == 2) run.stop.store(1);
  };
  run.Go();
  EXPECT_EQ(converted, 2) << "taken again by the second pass";
  EXPECT_EQ(FilesUnder(in), (std::vector<std::string>{})) << "deleted once it was converted unchanged";
  EXPECT_EQ(FilesUnder(dir.File("out/")), (std::vector<std::string>{"a0001(NEW001).png", "a0001.png"}));
}

// Pillow's view of a TIFF plate: "MODE gray" when every pixel has red = green = blue, else "MODE GMIN BMIN", the
// least green and blue.
std::string PlateInfo(const std::string& path) {
  std::string out;
  testsupport::RunCommand(
      "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]); mode = im.mode\n"
      "r, g, b = im.convert('RGB').split()\n"
      "gray = r.tobytes() == g.tobytes() == b.tobytes()\n"
      "print(mode, 'gray' if gray else '%d %d' % (g.getextrema()[0], b.getextrema()[0]))\" '" +
          path + "' 2>/dev/null",
      &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(HotFolderWorkerTest, CmykPlatesAreFourTiffsPerPage) {
  testsupport::ScratchDir dir;
  const std::string in = dir.File("in/");
  const std::string out = dir.File("out/");
  Drop(Sample(kFourPages), in + "a.pdf");
  HotRun run(in, out);
  run.item.type = 5;
  run.item.cmyk = 1;
  run.item.multpage = 1;  // plates come first
  run.item.selPages = 2;  // odd pages: 1 and 3, named by their place in the selection
  run.Go();
  EXPECT_EQ(FilesUnder(out), (std::vector<std::string>{"a0001_c.tif", "a0001_k.tif", "a0001_m.tif", "a0001_y.tif",
                                                       "a0002_c.tif", "a0002_k.tif", "a0002_m.tif", "a0002_y.tif"}));
  EXPECT_NE(run.log.Buffer().find("[Output]: " + out + "a0001 - a0002.tif\r\n[State]: Completed\r\n"),
            std::string::npos)
      << run.log.Buffer();
  // Sixteen colours each; cyan lifts green and blue to full, yellow red and green; black is gray. The cyan plate
  // of the second page is in colour again after the black one of the first.
  EXPECT_EQ(PlateInfo(out + "a0002_c.tif"), "P 255 255");
  EXPECT_EQ(PlateInfo(out + "a0001_k.tif"), "P gray");
  EXPECT_EQ(PlateInfo(out + "a0002_k.tif"), "P gray");
  const std::string yellow = PlateInfo(out + "a0001_y.tif");
  EXPECT_EQ(yellow.substr(0, 6), "P 255 ") << yellow;
  EXPECT_NE(PlateInfo(out + "a0001_m.tif"), "P gray");

  // With a grayscale colour choice every plate starts gray; the shifts still colour all but black.
  testsupport::ScratchDir dir2;
  Drop(Sample(kOnePage), dir2.File("in/b.pdf"));
  HotRun gray(dir2.File("in/"), dir2.File("out/"));
  gray.item = run.item;
  gray.item.selPages = 0;
  gray.item.scolor = "256 Grayscale (8bits)";
  gray.Go();
  EXPECT_EQ(PlateInfo(dir2.File("out/b0001_c.tif")), "P 255 255");
  EXPECT_EQ(PlateInfo(dir2.File("out/b0001_k.tif")), "P gray");
}

// CMYK plates meet the if-exists policy as every page does: under "Create new file" a plate whose name is taken
// takes the first "(NEW001)" name, "Ask always" asks for it (a cancel gives that name too), and "Overwrite"
// replaces it. The older plates stay as they were but under "Overwrite", and the log names the plates as written.
TEST(HotFolderWorkerTest, CmykPlatesMeetTheIfExistsPolicy) {
  struct Case {
    const char* what;
    int32_t policy;
    bool replaced;
    const char* output;  // "[Output]" after the output folder
  };
  const Case cases[] = {
      {"Create new file", kExistsNewName, false, "a0001_c(NEW001) - a0002_k.tif"},
      {"Ask always, cancelled", kExistsAsk, false, "a0001_c(NEW001) - a0002_k.tif"},
      {"Overwrite", kExistsOverwrite, true, "a0001 - a0002.tif"},
  };
  const std::vector<std::string> plates = {"_c", "_m", "_y", "_k"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScratchDir dir;
    const std::string in = dir.File("in/");
    const std::string out = dir.File("out/");
    fs::create_directories(in);
    fs::create_directories(out);
    testsupport::WritePagesPdf(in + "a.pdf", {100, 100});
    std::vector<std::string> files;
    std::vector<std::string> older;
    for (const std::string& plate : plates) {
      testsupport::WriteFileBytes(out + "a0001" + plate + ".tif", "older", 5);
      older.push_back(out + "a0001" + plate + ".tif");
      for (const char* page : {"a0001", "a0002"}) files.push_back(page + plate + ".tif");
      if (!c.replaced) files.push_back("a0001" + plate + "(NEW001).tif");
    }
    std::sort(files.begin(), files.end());
    HotRun run(in, out);
    run.settings.existsPolicy = c.policy;
    run.item.type = 5;
    run.item.cmyk = 1;
    run.Go();
    EXPECT_EQ(FilesUnder(out), files);
    EXPECT_EQ(run.observer.asked, c.policy == kExistsAsk ? older : std::vector<std::string>());
    for (const std::string& plate : plates) {
      const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(out + "a0001" + plate + ".tif");
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()) == "older", !c.replaced) << plate;
      const std::string written = out + "a0001" + plate + (c.replaced ? "" : "(NEW001)") + ".tif";
      EXPECT_NE(PlateInfo(written), "") << written;
    }
    const std::string& log = run.log.Buffer();
    EXPECT_NE(log.find("[Output]: " + out + c.output + "\r\n[State]: Completed\r\n"), std::string::npos) << log;
  }
}

// In one pass under "Overwrite" a file the pass has written itself is never replaced: the second x.pdf of the
// folder tree (subfolders not kept) puts its page, or its plates, under the first "(NEW001)" names, which the
// log's "[Error]" lines give, and it has failed, as a page kept beside a name it cannot take does. The next pass
// takes the same PDFs again and replaces the files of the first, under the same names.
TEST(HotFolderWorkerTest, APassNeverReplacesAFileItWroteUnderOverwrite) {
  struct Case {
    const char* what;
    int32_t cmyk;
    std::vector<std::string> files;
    const char* first;   // the first PDF's "[Output]" after the output folder
    const char* second;  // the second's
    std::vector<std::pair<std::string, std::string>> kept;  // the second PDF's files and the names they did not take
  };
  const Case cases[] = {
      {"pages", 0, {"x0001(NEW001).png", "x0001.png", "x0002.png"}, "x0001 - x0002.png", "x0001(NEW001).png",
       {{"x0001(NEW001).png", "x0001.png"}}},
      {"plates", 1,
       {"x0001_c(NEW001).tif", "x0001_c.tif", "x0001_k(NEW001).tif", "x0001_k.tif", "x0001_m(NEW001).tif",
        "x0001_m.tif", "x0001_y(NEW001).tif", "x0001_y.tif", "x0002_c.tif", "x0002_k.tif", "x0002_m.tif",
        "x0002_y.tif"},
       "x0001 - x0002.tif", "x0001_c(NEW001) - x0001_k(NEW001).tif",
       {{"x0001_c(NEW001).tif", "x0001_c.tif"},
        {"x0001_m(NEW001).tif", "x0001_m.tif"},
        {"x0001_y(NEW001).tif", "x0001_y.tif"},
        {"x0001_k(NEW001).tif", "x0001_k.tif"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScratchDir dir;
    const std::string in = dir.File("in/");
    const std::string out = dir.File("out/");
    const auto drop = [&] {
      fs::create_directories(in + "sub");
      testsupport::WritePagesPdf(in + "x.pdf", {100, 100});
      testsupport::WritePagesPdf(in + "sub/x.pdf", {60});
    };
    drop();
    HotRun run(in, out);
    run.settings.subdir = 1;
    run.settings.repeat = 1;
    run.settings.interval = 1;
    run.settings.existsPolicy = kExistsOverwrite;
    run.item.type = c.cmyk == 1 ? 5 : 3;
    run.item.cmyk = c.cmyk;
    run.onWait = [&](int wait) {
      if (wait == 1) drop();
      if (wait == 2) run.stop.store(1);
    };
    run.Go();
    EXPECT_EQ(run.passes, 2);
    EXPECT_EQ(FilesUnder(out), c.files) << "the second pass writes the same names";
    const std::string& log = run.log.Buffer();
    std::string errors;
    for (const auto& [kept, taken] : c.kept) {
      errors += "[Error]: page 1 is kept as " + out + kept + ", since this run has written " + out + taken +
                " already\r\n";
    }
    const std::string first = "[Output]: " + out + c.first + "\r\n[State]: Completed\r\n";
    const std::string second = "[Output]: " + out + c.second + "\r\n" + errors + "[State]: Failed\r\n";
    EXPECT_EQ(Count(log, first), 2u) << log;
    EXPECT_EQ(Count(log, second), 2u) << log;
    EXPECT_EQ(FilesUnder(in), (std::vector<std::string>{"_converted/x(NEW001).pdf", "_converted/x.pdf",
                                                        "sub/_failed/x(NEW001).pdf", "sub/_failed/x.pdf"}));
  }
}

// A stop raised while the save dialog asks for page 2's name (the window gives its question up so when the program
// is asked to end) writes that page nowhere, not under an automatic new name: the PDF is aborted and stays.
TEST(HotFolderWorkerTest, AStopInTheMiddleOfAPdfLeavesItInPlace) {
  testsupport::ScratchDir dir;
  const std::string in = dir.File("in/");
  const std::string out = dir.File("out/");
  Drop(Sample(kFourPages), in + "a.pdf");
  Drop(Sample(kOnePage), in + "b.pdf");
  fs::create_directories(out);
  testsupport::WriteFileBytes(out + "a0002.png", "x", 1);
  HotRun run(in, out);
  run.settings.repeat = 1;
  run.settings.deleteSuccess = 1;
  run.settings.existsPolicy = kExistsAsk;
  // Asked about page 2, the question is given up with an empty answer and the stop flag raised.
  run.observer.onAsk = [&] { run.stop.store(1); };
  run.Go();
  EXPECT_EQ(run.observer.asked, (std::vector<std::string>{out + "a0002.png"}));
  EXPECT_EQ(run.passes, 1);
  EXPECT_EQ(run.waits, 0);
  EXPECT_EQ(FilesUnder(out), (std::vector<std::string>{"a0001.png", "a0002.png"}));
  EXPECT_EQ(testsupport::ReadFileBytes(out + "a0002.png").size(), 1u) << "the existing file is kept";
  EXPECT_EQ(FilesUnder(in), (std::vector<std::string>{"a.pdf", "b.pdf"})) << "neither deleted nor moved";
  const std::string& log = run.log.Buffer();
  EXPECT_NE(log.find("[Output]: " + out + "a0001.png\r\n[State]: Aborted\r\n"), std::string::npos)
      << "the files written, " << log;
  EXPECT_EQ(log.find(in + "b.pdf"), std::string::npos) << "the pass ends with the stopped PDF";
}

// A name typed in the save dialog with another extension than the output type's never replaces the file it
// leads to unasked: "no" returns to the dialog. A name picked elsewhere is what the log gives.
TEST(HotFolderWorkerTest, AskAlwaysNeverReplacesAFileThatWasNotPicked) {
  testsupport::ScratchDir dir;
  const std::string in = dir.File("in/");
  const std::string out = dir.File("out/");
  Drop(Sample(kFourPages), in + "a.pdf");
  Drop(Sample(kOnePage), in + "b.pdf");
  fs::create_directories(out);
  fs::create_directories(dir.File("other"));
  testsupport::WriteFileBytes(out + "a.tif", "x", 1);
  testsupport::WriteFileBytes(out + "b.tif", "x", 1);
  testsupport::WriteFileBytes(dir.File("other/victim.tif"), "v", 1);
  HotRun run(in, out);
  run.item.type = kTypeTif;
  run.item.multpage = 1;
  run.settings.existsPolicy = kExistsAsk;
  // a: "../other/victim.png", which leads to victim.tif: no; then cancel. b: a new name in the other folder.
  run.observer.picks = {out + "../other/victim.png", "", dir.File("other/b-pages.tif")};
  run.Go();
  EXPECT_EQ(run.observer.asked, (std::vector<std::string>{out + "a.tif", out + "a.tif", out + "b.tif"}));
  EXPECT_EQ(run.observer.confirmAsked, (std::vector<std::string>{out + "../other/victim.tif"}));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("other/victim.tif")).size(), 1u) << "kept";
  EXPECT_EQ(FilesUnder(out), (std::vector<std::string>{"a(NEW001).tif", "a.tif", "b.tif"}));
  EXPECT_EQ(FilesUnder(dir.File("other")), (std::vector<std::string>{"b-pages.tif", "victim.tif"}));
  const std::string& log = run.log.Buffer();
  EXPECT_NE(log.find("[Output]: " + out + "a(NEW001).tif\r\n[State]: Completed"), std::string::npos) << log;
  EXPECT_NE(log.find("[Output]: " + dir.File("other/b-pages.tif") + "\r\n[State]: Completed"), std::string::npos)
      << log;
}

// A name pattern that ends in the type's extension: the policy checks and claims "page0001.png", the name
// written, so an existing file of that name is kept (no question skipped under "Ask always"), no empty
// "page0001.png.png" is left, and the log names the files written. A multipage file whose name is too long is
// logged by that name.
TEST(HotFolderWorkerTest, PatternNamesThatEndInTheExtensionMeetThePolicyUnderTheirOwnName) {
  for (int32_t policy : {kExistsNewName, kExistsAsk}) {
    SCOPED_TRACE(policy);
    testsupport::ScratchDir dir;
    const std::string in = dir.File("in/");
    const std::string out = dir.File("out/");
    Drop(Sample(kFourPages), in + "a.pdf");
    fs::create_directories(out);
    testsupport::WriteFileBytes(out + "page0001.png", "x", 1);
    HotRun run(in, out);
    run.settings.existsPolicy = policy;
    run.item.rename = 1;
    run.item.counter = 1;
    run.item.pattern = "page####.png";
    run.Go();
    EXPECT_EQ(FilesUnder(out), (std::vector<std::string>{"page0001(NEW001).png", "page0001.png", "page0002.png",
                                                         "page0003.png", "page0004.png"}));
    EXPECT_EQ(testsupport::ReadFileBytes(out + "page0001.png").size(), 1u) << "replaced";
    EXPECT_EQ(run.observer.asked,
              policy == kExistsAsk ? std::vector<std::string>{out + "page0001.png"} : std::vector<std::string>{});
    const std::string& log = run.log.Buffer();
    EXPECT_NE(log.find("[Output]: " + out + "page0001(NEW001)-page0004.png\r\n"), std::string::npos) << log;
    EXPECT_EQ(Count(log, "[State]: Completed"), 1u) << log;
  }

  testsupport::ScratchDir dir;
  const std::string in = dir.File("in/");
  Drop(Sample(kOnePage), in + "long-name.pdf");
  const std::string deep = dir.File(std::string(kMaxOutputPath - dir.File("").size() - 8, 'd') + "/");
  HotRun run(in, deep);
  run.item.type = kTypeTif;
  run.item.multpage = 1;
  run.Go();
  EXPECT_NE(run.log.Buffer().find("[Output]: " + deep + "long-name.tif\r\n[State]: Path too long\r\n"),
            std::string::npos)
      << run.log.Buffer();
  EXPECT_EQ(FilesUnder(in), (std::vector<std::string>{"long-name.pdf"}));
}

TEST(HotFolderWorkerTest, PagesWithTooLongNamesAreSkippedAndThePdfIsNeverDeleted) {
  testsupport::ScratchDir dir;
  const std::string in = dir.File("in/");
  const std::string out = dir.File("out/");
  Drop(Sample(kFourPages), in + "a.pdf");
  HotRun run(in, out);
  run.settings.repeat = 1;
  run.settings.deleteSuccess = 1;
  run.settings.interval = 0;
  run.onWait = [](int) {};
  int passes = 0;
  // The counter grows from four digits to five at the third page, whose name becomes one too long.
  run.item.rename = 1;
  run.item.counter = 9998;
  const size_t fixed = out.size() + 4 + 4;  // "####" and ".png"
  ASSERT_LT(fixed, kMaxOutputPath);
  run.item.pattern = std::string(kMaxOutputPath - fixed, 'n') + "####";
  run.onShow = [&](const std::string& s) {
    if (s == "Please add more supported files to the folder!" && ++passes == 1) run.stop.store(1);
  };
  run.Go();
  const std::string n(kMaxOutputPath - fixed, 'n');
  EXPECT_EQ(FilesUnder(out), (std::vector<std::string>{n + "9998.png", n + "9999.png"}))
      << "the fourth page's name is too long as well";
  EXPECT_EQ(FilesUnder(in), (std::vector<std::string>{"_converted/a.pdf"}))
      << "kept, and moved aside so that it is not converted again";
  const std::string& log = run.log.Buffer();
  const std::string tooLong = "[State]: Path too long\r\n";
  EXPECT_NE(log.find("[Output]: " + out + n + "9998-" + n + "9999.png\r\n" + tooLong + tooLong), std::string::npos)
      << log;
  EXPECT_EQ(Count(log, "Completed"), 0u) << "its last page was not written";
  EXPECT_EQ(run.passes, 2);

  // An output folder that is too long already: nothing is written, the PDF is neither moved nor deleted.
  HotRun deep(in, out + std::string(kMaxOutputPath, 'd') + "/");
  Drop(Sample(kOnePage), in + "b.pdf");
  deep.settings.repeat = 1;
  deep.settings.deleteSuccess = 1;
  deep.onWait = [&](int) { deep.stop.store(1); };
  deep.Go();
  EXPECT_TRUE(fs::exists(in + "b.pdf"));
  EXPECT_NE(deep.log.Buffer().find("[State]: Path too long\r\n"), std::string::npos);
}

// Run as nobody with "Overwrite" into a folder everyone may write, a pass does not lose the page whose older file
// is root's and nobody may not write: it is kept under the first free name, the log's "[Error]" line says where
// and why, and the PDF has failed, so it is not deleted; root's file stays as it was. So it is for another user's
// named pipe, device or socket at a page's name or the multipage file's, which the rename would replace in a
// folder without the sticky bit: it stays, never opened, and the line says it is not a regular file.
TEST(HotFolderWorkerTest, APageThatMayNotReplaceAnotherUsersFileIsKeptUnderANewName) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run the worker as another user";
  for (const workerfixtures::ForeignFile& c : workerfixtures::ForeignFiles()) {
    SCOPED_TRACE(c.what);
    testsupport::ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string in = dir.File("in/");
    const std::string out = dir.File("out/");
    Drop(Sample(kFourPages), in + "a.pdf");
    fs::create_directories(out);
    ASSERT_EQ(chmod(in.c_str(), 0777), 0);
    ASSERT_EQ(chmod((in + "a.pdf").c_str(), 0644), 0);
    ASSERT_EQ(chmod(out.c_str(), 0777), 0);
    const std::string name = c.multipage ? "a" : "a0001";
    const std::string there = out + name + ".tif";
    const std::string kept = out + name + "(NEW001).tif";
    if (!workerfixtures::PutForeignFile(c, there)) {
      ASSERT_EQ(c.kind, testsupport::SpecialFile::kDevice);
      continue;  // no device can be made here
    }
    HotRun run(in, out);
    run.settings.existsPolicy = kExistsOverwrite;
    run.settings.deleteSuccess = 1;
    run.item.type = 5;
    run.item.multpage = c.multipage ? 1 : 0;
    workerprocess::Options asNobody;
    asNobody.asNobody = true;
    workerprocess::Child child(
        [&] {
          run.Go();
          return run.log.Buffer();
        },
        asNobody);
    std::string log;
    const int status = child.Wait(&log);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(log.find(workerfixtures::KeptLogLines(c, there, kept, out + "a0001(NEW001) - a0004.tif")),
              std::string::npos)
        << log;
    std::vector<std::string> files = {name + "(NEW001).tif"};
    if (!c.multipage) files.insert(files.end(), {"a0002.tif", "a0003.tif", "a0004.tif"});
    if (!c.special) files.insert(files.begin() + 1, name + ".tif");
    EXPECT_EQ(FilesUnder(out), files);  // regular files only
    std::string pages;
    testsupport::RunCommand("tiffinfo '" + kept + "' 2>&1 | grep -c 'TIFF Directory'", &pages);
    EXPECT_EQ(pages, c.multipage ? "4\n" : "1\n");
    workerfixtures::ExpectForeignFileStays(c, there);
    EXPECT_EQ(FilesUnder(in), (std::vector<std::string>{"a.pdf"})) << "a failed PDF is not deleted";
  }
}

// A second end signal ends a single pass that "Create new file" writes at once, and removes the name it claimed
// for the page being written (a single page, held inside the outside library's call, whose stand-in waits for a
// reader of its record) or for the multipage TIFF (while its first page is drawn and written at 600 dpi), with
// the file's temporary one: only the older file stays, nothing in TMPDIR, and the PDF stays for the next run.
TEST(HotFolderWorkerTest, ASecondEndSignalLeavesNoClaimedName) {
  struct Case {
    const char* what;
    int32_t type;
    int32_t multpage;
    const char* older;
  } cases[] = {
      {"single page", 20, 0, "a0001.psd"},
      {"multipage TIFF", 5, 1, "a.tif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScratchDir dir;
    const std::string in = dir.File("in/");
    const std::string out = dir.File("out/");
    const std::string tmp = dir.File("tmp/");
    for (const std::string& folder : {in, out, tmp}) fs::create_directories(folder);
    testsupport::WriteFileBytes(out + c.older, "older", 5);
    const std::string record = out + "a0001(NEW001).psd.part.psd.args";
    if (c.multpage == 0) {
      Drop(Sample(kOnePage), in + "a.pdf");
      ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
    } else {
      // A first page that takes a while at 600 dpi: the run is stopped only between pages.
      testsupport::WritePagesPdf(in + "a.pdf", {612, 72});
    }
    HotRun run(in, out);
    run.item.type = c.type;
    run.item.multpage = c.multpage;
    run.item.xdpi = run.item.ydpi = c.multpage == 1 ? 600 : 72;
    const int status = workerprocess::EndTwiceWhenHeld(
        [&] {
          LoadOutsideConverterFrom(KESTRUNE_STUB_DIR);
          run.Go();
        },
        &run.stop, tmp,
        [&] {
          return c.multpage == 1 ? fs::exists(out + "a(NEW001).tif") : workerprocess::OutsideLibraryCalled(tmp);
        });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    std::remove(record.c_str());
    EXPECT_EQ(FilesUnder(out), std::vector<std::string>{c.older});
    EXPECT_EQ(FilesUnder(tmp), std::vector<std::string>()) << "left in TMPDIR";
    EXPECT_EQ(FilesUnder(in), std::vector<std::string>{"a.pdf"});
  }
}

// An output folder left empty means each PDF's own folder, and a relative one the folder under the working folder:
// the name is checked and claimed where the page is written, nothing is made in the working folder, an older page
// beside the PDF is never replaced, and the log names the files where they are.
TEST(HotFolderWorkerTest, AnEmptyOrRelativeOutputIsWhereTheNameIsCheckedAndThePageWritten) {
  struct Case {
    const char* output;
    std::vector<std::string> files;  // all under the scratch folder afterwards
    const char* written;             // the "[Output]" name, under the scratch folder
  };
  const Case cases[] = {
      {"", {"in/a.pdf", "in/a0001(NEW001).png", "in/a0001.png"}, "in/a0001(NEW001).png"},
      {"relout/", {"in/a.pdf", "in/a0001.png", "work/relout/a0001.png"}, "work/relout/a0001.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("output \"") + c.output + "\"");
    testsupport::ScratchDir dir;
    fs::create_directories(dir.File("work"));
    Drop(Sample(kOnePage), dir.File("in/a.pdf"));
    testsupport::WriteFileBytes(dir.File("in/a0001.png"), "older", 5);
    const workerfixtures::ScopedWorkingFolder working(dir.File("work"));
    HotRun run(dir.File("in/"), c.output);
    run.Go();
    EXPECT_EQ(FilesUnder(dir.path()), c.files);
    const std::vector<unsigned char> older = testsupport::ReadFileBytes(dir.File("in/a0001.png"));
    EXPECT_TRUE(std::string(older.begin(), older.end()) == "older") << "the older page was replaced";
    EXPECT_NE(run.log.Buffer().find("[Output]: " + dir.File(c.written) + "\r\n[State]: Completed\r\n"),
              std::string::npos)
        << run.log.Buffer();
  }
}

// A named pipe that takes a listed PDF's place between the scan's look at it and the check of its end marker (the
// two names exchanged in one step, over and over) is never waited on: the check answers at once, and the scan
// with it.
TEST(HotFolderWorkerTest, APipeSwappedInForAListedPdfNeverHoldsTheScan) {
  testsupport::ScratchDir dir;
  const std::string in = dir.File("in/");
  Drop(Sample(kOnePage), in + "a.pdf");
  const std::string pipe = dir.File("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  HotRun run(in, dir.File("out/"));
  const HotFolderWorker worker(
      run.settings, run.item, run.log, run.observer, run.stop, [](const std::string&) {}, [] {});
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    while (!done.load()) renameat2(AT_FDCWD, (in + "a.pdf").c_str(), AT_FDCWD, pipe.c_str(), RENAME_EXCHANGE);
  });
  const bool ended = workerfixtures::ReturnsWithoutWaitingOnPipes({in + "a.pdf", pipe}, [&] {
    for (int i = 0; i < 5000; ++i) worker.Scan();
  });
  done.store(true);
  swapper.join();
  EXPECT_TRUE(ended) << "a scan waited for a writer to the pipe";
}

// The renderer's notices on a page go into the log under their PDF with the page's number, after its "[Output]"
// line, once each also where the page is drawn four times (the CMYK plates); the PDF is still converted.
TEST(HotFolderWorkerTest, PageNoticesGoIntoTheLogUnderTheirPdf) {
  struct Case {
    const char* what;
    int32_t type;
    int32_t cmyk;
    int32_t multpage;
    const char* output;
  };
  const Case cases[] = {
      {"ordinal names", 3, 0, 0, "noticed0001 - noticed0002.png"},
      {"CMYK plates", 5, 1, 0, "noticed0001 - noticed0002.tif"},
      {"multipage TIFF", 5, 0, 1, "noticed.tif"},
  };
  std::string notices;
  for (const std::string& notice : workerfixtures::NoticePdfNotices()) {
    notices += "[Notice]: page 2: " + notice + "\r\n";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScratchDir dir;
    fs::create_directories(dir.File("in"));
    workerfixtures::WriteNoticePdf(dir.File("in/noticed.pdf"));
    HotRun run(dir.File("in/"), dir.File("out/"));
    run.item.type = c.type;
    run.item.cmyk = c.cmyk;
    run.item.multpage = c.multpage;
    run.Go();
    const std::string& log = run.log.Buffer();
    EXPECT_EQ(Count(log, "[Input]: "), 1u) << log;
    EXPECT_TRUE(log.ends_with("\r\n[Input]: " + dir.File("in/noticed.pdf") + "\r\n[Output]: " + dir.File("out/") +
                              c.output + "\r\n" + notices + "[State]: Completed\r\n"))
        << log;
  }
}

}  // namespace
