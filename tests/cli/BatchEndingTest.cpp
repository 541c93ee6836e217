// A batch asked to end: the request is delivered at a chosen moment from inside the run (after a PDF's files are
// finished), so what the run then says is checked without racing a real signal against the pages.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "cli/BatchRunner.h"
#include "cli/Messages.h"
#include "cli/ReportFile.h"
#include "convert/GeneratedPages.h"
#include "support/TestSupport.h"

namespace {

std::string ReadText(const std::string& path) {
  const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteTwoPagePdf(const std::string& path) {
  const std::string pdf =
      generatedpages::SquarePagesPdf({{50, "0 0 0 rg 10 10 20 20 re f"}, {50, "1 0 0 rg 10 10 20 20 re f"}});
  testsupport::WriteFileBytes(path, pdf.data(), pdf.size());
}

// A signal that comes once every page of the run is written (the multipage file renamed to its name) ends
// nothing: the run is complete, and its message, report and outcome (and so its exit status) agree. One that
// comes between two PDFs leaves the second out, and the run says it was ended.
TEST(BatchEnding, ASignalAfterTheLastPageLeavesTheRunComplete) {
  struct Case {
    bool multipage;
    int32_t signalAfterPdf;  // the index of the PDF after which the signal comes
    std::vector<std::string> files;
    bool complete;
  };
  const Case cases[] = {
      {false, 1, {"a0001.png", "a0002.png", "b0001.png", "b0002.png"}, true},
      {true, 1, {"a.tif", "b.tif"}, true},
      {true, 0, {"a.tif"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.multipage ? "multipage" : "pages") + ", signal after PDF " +
                 std::to_string(c.signalAfterPdf));
    testsupport::ScratchDir dir;
    WriteTwoPagePdf(dir.File("a.pdf"));
    WriteTwoPagePdf(dir.File("b.pdf"));
    CommandLineSettings settings;
    settings.outputFolder = dir.File("out");
    settings.format = c.multipage ? kFormatTif : kFormatPng;
    settings.multipage = c.multipage;
    settings.dpiX = settings.dpiY = 72;
    settings.reportPath = dir.File("report.log");
    std::ostringstream out;
    std::ostringstream err;
    Messages messages(out, err);
    ReportFile report;
    std::atomic<int> ending{0};
    BatchRunner batch(settings, messages, report, &ending);
    batch.SetPdfFinishedHook([&](int32_t index) {
      if (index == c.signalAfterPdf) ending.store(SIGHUP);
    });
    const BatchOutcome outcome =
        batch.RunBatch({{dir.File("a.pdf"), ""}, {dir.File("b.pdf"), ""}}, 0, dir.path() + "/");
    EXPECT_EQ(testsupport::RelativeFilesUnder(dir.File("out")), c.files);
    const std::string reportText = ReadText(dir.File("report.log"));
    if (c.complete) {
      EXPECT_EQ(outcome.endSignal, 0);
      EXPECT_EQ(outcome.failedPdfs, 0);
      EXPECT_EQ(out.str(), "Vellumor Command Line: Completed.\n");
      EXPECT_EQ(err.str(), "");
      EXPECT_EQ(reportText.find("Status=One or more pages false."), std::string::npos) << reportText;
    } else {
      EXPECT_EQ(outcome.endSignal, SIGHUP);
      EXPECT_EQ(outcome.failedPdfs, 1);
      EXPECT_NE(err.str().find("Ended by signal 1 before every page was converted"), std::string::npos) << err.str();
      EXPECT_NE(err.str().find("One or more files false."), std::string::npos) << err.str();
    }
    EXPECT_NE(reportText.find("[0000]\r\nInput=" + dir.File("a.pdf")), std::string::npos) << reportText;
    EXPECT_NE(reportText.find("Status=Completed.\r\n"), std::string::npos) << reportText;
  }
}

}  // namespace
