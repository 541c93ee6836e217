// The hot-folder run over a folder tree: PDFs dropped between passes converted once each and moved aside, the
// damaged one into "_failed", a single pass that only deletes, and files still being written left alone.
#include <gtest/gtest.h>
#include <utime.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/ConverterFiles.h"
#include "gui/HotFolderWorker.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string Sample(const std::string& relative) {
  return testsupport::SharedDir() + "/corpus/sample-files/" + relative;
}

// Copies a file in and dates it a minute back, as a file that has finished arriving.
void Drop(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  if (from != to) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  const time_t old = time(nullptr) - 60;
  const utimbuf times{old, old};
  utime(to.c_str(), &times);
}

class NoQuestions : public BatchObserver {
 public:
  void SelectRow(int) override {}
  void SetStatusText(int, const std::string&) override {}
  std::string AskSaveName(const std::string&, int32_t) override { return ""; }
};

std::vector<std::string> FilesUnder(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(HotFolderWorkerTest, RepeatingPassesConvertEachPdfOnceAndMoveIt) {
  testsupport::ScratchDir dir;
  const std::string in = dir.File("in/");
  const std::string out = dir.File("out/");
  Drop(Sample("004-pdflatex-4-pages/pdflatex-4-pages.pdf"), in + "a.pdf");
  Drop(Sample("001-trivial/minimal-document.pdf"), in + "sub/B.PDF");
  testsupport::WriteFileBytes(in + "bad.pdf", "%PDF-1.4 broken", 15);
  Drop(in + "bad.pdf", in + "bad.pdf");

  HotFolderSettings settings;
  settings.input = in;
  settings.output = out;
  settings.subdir = 1;
  settings.keepSub = 1;
  settings.repeat = 1;
  settings.interval = 1;
  ItemSettings item;
  item.type = 3;
  item.xdpi = item.ydpi = 72;
  RunLog log;
  log.Configure(0, "");
  NoQuestions observer;
  std::atomic<int> stop{0};
  std::vector<std::string> shown;
  int waits = 0;
  HotFolderWorker worker(settings, item, log, observer, stop, [&](const std::string& s) { shown.push_back(s); },
                         [&] {
                           ++waits;
                           if (waits == 1) Drop(Sample("019-grayscale-image/grayscale-image.pdf"), in + "sub/c.pdf");
                           if (waits == 3) stop.store(1);
                         });
  worker.Run();

  EXPECT_EQ(worker.Passes(), 3);
  EXPECT_EQ(FilesUnder(out), (std::vector<std::string>{"a0001.png", "a0002.png", "a0003.png", "a0004.png",
                                                       "sub/B0001.png", "sub/c0001.png"}))
      << "every PDF converted once, under its own subfolder";
  EXPECT_EQ(FilesUnder(in), (std::vector<std::string>{"_converted/a.pdf", "_failed/bad.pdf", "sub/_converted/B.pdf",
                                                      "sub/_converted/c.pdf"}));
  EXPECT_EQ(shown.back(), "Please add more supported files to the folder!");
  EXPECT_NE(log.Buffer().find("[Input]: " + in + "bad.pdf\r\n[State]: Failed\r\n"), std::string::npos);
  EXPECT_NE(log.Buffer().find("[Output]: " + out + "a0001 - a0004.png\r\n[State]: Completed\r\n"), std::string::npos);
}

TEST(HotFolderWorkerTest, ASinglePassOnlyDeletes) {
  testsupport::ScratchDir dir;
  const std::string in = dir.File("in/");
  Drop(Sample("001-trivial/minimal-document.pdf"), in + "a.pdf");
  Drop(Sample("001-trivial/minimal-document.pdf"), in + "sub/kept.pdf");  // subfolders are not scanned
  testsupport::WriteFileBytes(in + "bad.pdf", "junk", 4);
  Drop(in + "bad.pdf", in + "bad.pdf");
  HotFolderSettings settings;
  settings.input = in;
  settings.output = dir.File("out/");
  settings.deleteSuccess = 1;
  settings.folderPerPdf = 1;
  ItemSettings item;
  item.xdpi = item.ydpi = 72;
  RunLog log;
  NoQuestions observer;
  std::atomic<int> stop{0};
  HotFolderWorker worker(settings, item, log, observer, stop, [](const std::string&) {}, [] { FAIL() << "no wait"; });
  worker.Run();
  EXPECT_EQ(FilesUnder(in), (std::vector<std::string>{"bad.pdf", "sub/kept.pdf"}));
  EXPECT_EQ(FilesUnder(dir.File("out/")), (std::vector<std::string>{"a/a0001.tif"}));
}

TEST(HotFolderWorkerTest, FilesStillBeingWrittenWaitForALaterPass) {
  testsupport::ScratchDir dir;
  const std::string in = dir.File("in/");
  fs::create_directories(in);
  fs::copy_file(Sample("001-trivial/minimal-document.pdf"), in + "fresh.pdf");  // written just now
  HotFolderSettings settings;
  settings.input = in;
  settings.output = dir.File("out/");
  RunLog log;
  NoQuestions observer;
  std::atomic<int> stop{0};
  HotFolderWorker worker(settings, ItemSettings{}, log, observer, stop, [](const std::string&) {}, [] {});
  EXPECT_TRUE(worker.Scan().empty());
  Drop(in + "fresh.pdf", in + "fresh.pdf");
  EXPECT_EQ(worker.Scan(), (std::vector<std::string>{in + "fresh.pdf"}));
}

}  // namespace
